// The action-syntax seam: with an assembler plugged in, actions print and
// compile as blocks of mnemonics; without one they stay hex.
#include <gtest/gtest.h>

#include <cstdio>

#include "authoring/movie_writer.h"
#include "authoring/source_compiler.h"
#include "authoring/source_printer.h"
#include "format/record_codes.h"
#include "test_support.h"

namespace qvz {
namespace {

using test::Bytes;
using test::Hex;

// One "op HH" line a byte; refuses lists that hold the byte 0xEE so that the
// printer's hex fallback is exercised too.
class ByteMnemonics : public ActionSyntax {
public:
    // Lines for the bytes ahead of an 0xEE have already been appended when this returns false, so
    // a caller must not use them after a refusal.
    bool Disassemble(const uint8_t* bytes, size_t length, std::vector<std::string>& lines) override {
        for (size_t i = 0; i < length; i++) {
            if (bytes[i] == 0xEE) return false;
            char text[16];
            std::snprintf(text, sizeof text, "op %02x", bytes[i]);
            lines.push_back(text);
        }
        return true;
    }
    bool Assemble(const std::vector<SourceLine>& lines, std::vector<uint8_t>& bytes, int& errorLine,
                  std::string& error) override {
        for (const SourceLine& line : lines) {
            if (line.tokens.size() != 2 || line.tokens[0].text != "op") {
                // Reports the number carried by the source line, not its index within the block,
                // so the error points into the whole source text.
                errorLine = line.number;
                error = "expected op HH";
                return false;
            }
            // Base 16 matches the two hex digits Disassemble prints, which is what lets a printed
            // list compile back to the same bytes.
            bytes.push_back(uint8_t(std::stoul(line.tokens[1].text, nullptr, 16)));
        }
        return true;
    }
};

TEST(ActionSyntax, FrameAndEventActionsUseTheBlockForm) {
    MovieWriter writer;
    writer.Record(TAG_FRAME_ACTIONS, Bytes("0700"));
    // The leading ee makes ByteMnemonics refuse this list, so it has to appear below as a plain
    // hex line beside the block forms.
    writer.Record(TAG_FRAME_ACTIONS, Bytes("ee00"));
    // The closing bytes 06 00 are the action list expected below inside the load handler, indented
    // one level deeper than a frame's actions.
    writer.Record(TAG_PLACE_FLAGGED, Bytes("80 0100 0000 0100 0100 02000000 0600 0000"));
    writer.FrameEnd();
    std::vector<uint8_t> movie = writer.Finish();

    ByteMnemonics syntax;
    PrintOptions printOptions;
    printOptions.actions = &syntax;
    std::string text;
    std::string error;
    ASSERT_TRUE(PrintMovie(movie, printOptions, text, error));
    // The match includes the printed offset and length, so adding or resizing a record ahead of
    // this one changes the expected text.
    EXPECT_NE(text.find("actions {  ; @0x000015 code 12 FRAME_ACTIONS length 2\n  op 07\n  op 00\n}\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("actions ee00"), std::string::npos) << text;
    EXPECT_NE(text.find("  on load {\n    op 06\n    op 00\n  }\n"), std::string::npos) << text;

    CompileOptions compileOptions;
    compileOptions.actions = &syntax;
    std::vector<uint8_t> compiled;
    SourceError compileError;
    ASSERT_TRUE(CompileMovieSource(text, compileOptions, compiled, compileError))
        << compileError.line << ": " << compileError.message;
    // The text mixes block and hex forms, so equality shows that both compile back exactly.
    // Comparing as hex keeps a mismatch readable.
    EXPECT_EQ(Hex(compiled), Hex(movie));
}

TEST(ActionSyntax, AssemblerErrorsKeepTheirLine) {
    ByteMnemonics syntax;
    CompileOptions options;
    options.actions = &syntax;
    std::vector<uint8_t> movie;
    SourceError error;
    EXPECT_FALSE(CompileMovieSource("movie\nactions {\n op 07\n jump\n}\n", options, movie, error));
    EXPECT_EQ(error.line, 4);
    EXPECT_EQ(error.message, "expected op HH");
}

}  // namespace
}  // namespace qvz

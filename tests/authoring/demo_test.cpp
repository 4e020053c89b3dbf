// The committed demo movie is what its source compiles to, and its dump
// compiles back to it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "authoring/source_compiler.h"
#include "authoring/source_printer.h"
#include "test_support.h"

namespace qvz {
namespace {

std::string ReadFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(Demo, CommittedMovieMatchesItsSource) {
    std::string source = ReadFile("examples/demo.qvzs");
    std::string committed = ReadFile("examples/demo.qvz");
    ASSERT_FALSE(source.empty());
    std::vector<uint8_t> movie;
    SourceError error;
    ASSERT_TRUE(CompileMovieSource(source, CompileOptions(), movie, error))
        << "examples/demo.qvzs:" << error.line << ": " << error.message;
    EXPECT_EQ(test::Hex(movie), test::Hex(std::vector<uint8_t>(committed.begin(), committed.end())))
        << "refresh it: ./build/qvzc examples/demo.qvzs -o examples/demo.qvz";

    std::string text;
    std::string printError;
    ASSERT_TRUE(PrintMovie(movie, PrintOptions(), text, printError));
    // Embedded fonts and texts come from font files, so they print raw;
    // every other demo record has a structured form.
    for (size_t at = text.find("record "); at != std::string::npos; at = text.find("record ", at + 1)) {
        std::string code = text.substr(at + 7, text.find(' ', at + 7) - at - 7);
        EXPECT_TRUE(code == "48" || code == "11") << "record " << code << " printed raw";
    }
    std::vector<uint8_t> again;
    ASSERT_TRUE(CompileMovieSource(text, CompileOptions(), again, error)) << error.message;
    EXPECT_EQ(again, movie);
}

}  // namespace
}  // namespace qvz

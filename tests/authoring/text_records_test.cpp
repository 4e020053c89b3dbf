// Fonts embedded from a real font file and static texts laid out with them:
// the records the compiler writes, read back through the player's own font
// readers, and the errors for what cannot be compiled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/source_compiler.h"
#include "core/movie_root.h"
#include "format/record_codes.h"
#include "text/font_definition.h"

namespace qvz {
namespace {

// Must exist on the machine that runs the tests: the dictionary test and the missing glyph case
// both embed it.
const char* const FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The statements go straight before the "frame" line, so they have to end in a newline of their
// own.
std::string Source(const std::string& statements) {
    return "movie version 6 rect 0 2000 0 2000 rate 12 frames 1\n" + statements + "frame\nend\n";
}

TEST(TextRecords, FontAndTextCompileIntoTheDictionary) {
    // The font comes first because a text can use just the fonts embedded above it. The repeated
    // letters check that a character gets one glyph however often it is listed.
    std::string source = Source(std::string("font 3 \"") + FONT_FILE +
                                "\" name \"Sans\" chars \"abba\"\n"
                                "text 4 bounds 0 1000 -400 100 font 3 height 400 colour #ff0000 at 0 0 \"ab\"\n");
    std::vector<uint8_t> movie;
    SourceError error;
    ASSERT_TRUE(CompileMovieSource(source, CompileOptions(), movie, error)) << error.message;
    MovieRoot root;
    root.PushBytes(movie.data(), movie.size());
    // The definitions stand before the first frame end, so reaching frame 0 puts them into the
    // dictionary; the lookups below depend on it.
    ASSERT_EQ(root.Seek(0, false), STEP_DONE);
    CharacterEntry* font = root.dictionary.Find(3);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->kind, KIND_FONT);
    EXPECT_EQ(font->font.glyphCount, 2u);  // 'a' and 'b' once each
    CharacterEntry* text = root.dictionary.Find(4);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->kind, KIND_TEXT);
    // A negative top edge shows that the bounds are read back as signed.
    EXPECT_EQ(text->bounds.ymin, -400);
}

TEST(TextRecords, Errors) {
    struct Case {
        const char* name;
        std::string statements;
        const char* message;
    };
    // In the last case the font file does have a 'b', but only "a" was embedded, and that is what
    // counts.
    const Case cases[] = {
        {"missing font file", "font 3 \"/nonexistent.ttf\" name \"X\" chars \"a\"\n", "cannot read the font file"},
        {"text before its font", "text 4 bounds 0 1 0 1 font 9 height 400 colour #000000 at 0 0 \"a\"\n",
         "font 9 is not embedded above"},
        {"character not in the font",
         std::string("font 3 \"") + FONT_FILE + "\" name \"S\" chars \"a\"\n"
             "text 4 bounds 0 1 0 1 font 3 height 400 colour #000000 at 0 0 \"ab\"\n",
         "no glyph for 'b'"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> movie;
        SourceError error;
        EXPECT_FALSE(CompileMovieSource(Source(c.statements), CompileOptions(), movie, error)) << c.name;
        // Matches part of the message, so the compiler may add details around it.
        EXPECT_NE(error.message.find(c.message), std::string::npos) << c.name << ": " << error.message;
    }
}

}  // namespace
}  // namespace qvz

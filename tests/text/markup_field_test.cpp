// Markup into fields and back: formats chosen by tags, the format stack,
// and the round trip of random fields through the generator and the parser.
#include <gtest/gtest.h>

#include <random>

#include "field_fixture.h"
#include "text/markup_field.h"

namespace qvz {
namespace {

using test::Codes;
using test::MonoRecord;

// 12 points, so relative sizes read as in the markup.
EditFieldRecord MarkupRecord() {
    EditFieldRecord record = MonoRecord(EDIT_HTML | EDIT_MULTILINE);
    // Twenty twips make a point, so 240 is size 12 in the markup; the formats hold it as -240.
    record.fontHeight = 240;
    return record;
}

// The field as runs: "{align size flags color face url target}text" for
// each stretch of cells with the same formats; a newline is "\n".
std::string Describe(const EditText& field) {
    std::string out;
    // No index is -1, so the first cell always writes a head, and an empty field gives an empty
    // string.
    int32_t lastFormat = -1, lastParagraph = -1;
    for (int32_t i = 0; i < field.LineCount(); ++i) {
        const TextLine& line = field.Line(i);
        for (int32_t c = 0; c < line.Count(); ++c) {
            const CharCell& cell = line.cells[c];
            // Compares table indices, not values: equal formats stored under two indices would
            // show up as two runs.
            if (cell.format != lastFormat || cell.paragraph != lastParagraph) {
                const TextFormat& f = field.RunFormats()[cell.format];
                char head[400];
                // The mask drops alpha. Red is in the low byte, so the markup colour #FF8000
                // prints as 0080FF. Without style letters two spaces stand between size and
                // colour, as the expected strings show.
                snprintf(head, sizeof head, "{%d %d %s%s%s %06X %s", field.ParagraphFormats()[cell.paragraph].alignment,
                         f.size, f.flags & FMT_BOLD ? "b" : "", f.flags & FMT_ITALIC ? "i" : "",
                         f.flags & FMT_UNDERLINE ? "u" : "", f.color & 0xFFFFFF, f.fontName);
                out += head;
                // Appended outside `head`, so a long address is not cut at the buffer's size.
                if (f.url[0]) out += std::string(" ") + f.url + " " + f.target;
                out += "}";
                lastFormat = cell.format;
                lastParagraph = cell.paragraph;
            }
            out += char(cell.code);
        }
    }
    return out;
}

struct ParseCase {
    const char* name;
    const char* markup;
    const char* runs;
};

class ParseMarkup : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseMarkup, FormatsFollowTheTags) {
    test::MonoFontHost host;
    EditText field(Rect{0, 5000, 0, 5000}, MarkupRecord(), &host);
    field.SetFieldText(GetParam().markup);
    EXPECT_EQ(Describe(field), GetParam().runs);
}

// Alignment prints as 0 for left, 1 for right and 2 for centre. Relative sizes start from 12
// points: "+2" gives 14, or 280 twips, and the limits are 1 point (20) and 127 points (2540). In
// the misnested case the end of bold comes while italic is still open and is skipped, so "y" keeps
// both styles and "z" is still bold after italic closes. An attribute without a value stops the
// parser, and only the "a" before it remains.
INSTANTIATE_TEST_SUITE_P(
    Markup, ParseMarkup,
    testing::Values(
        ParseCase{"PlainTextTakesTheDefinitionFormat", "ab", "{0 -240  000000 Mono}ab"},
        ParseCase{"ParagraphAlignmentAndEnd", "<P ALIGN=\"Center\">a</p>b",
                  "{2 -240  000000 Mono}a\nb"},
        ParseCase{"ParagraphWithoutAlignKeepsIt", "<p align=\"right\">a</p><p>b", "{1 -240  000000 Mono}a\nb"},
        ParseCase{"UnknownAlignmentIsLeft", "<p align=\"middle\">a", "{0 -240  000000 Mono}a"},
        ParseCase{"ParagraphEndOutsideParagraph", "a</p>b", "{0 -240  000000 Mono}ab"},
        ParseCase{"BreaksAndEntities", "a<br>b&lt;&#65;", "{0 -240  000000 Mono}a\nb<A"},
        ParseCase{"RelativeSize", "<font size=\"+2\">a</font>", "{0 -280  000000 Mono}a"},
        ParseCase{"SizeLimitedHigh", "<font size=\"+2147483647\">a", "{0 -2540  000000 Mono}a"},
        ParseCase{"SizeLimitedLow", "<font size=\"-40\">a", "{0 -20  000000 Mono}a"},
        ParseCase{"FaceAndColor", "<font face=\"Serif\" color=\"#FF8000\">a</font>b",
                  "{0 -240  0080FF Serif}a{0 -240  000000 Mono}b"},
        ParseCase{"FontWithoutEndLastsToTheEnd", "<font color=\"#0000FF\">a<br>b",
                  "{0 -240  FF0000 Mono}a\nb"},
        ParseCase{"MisnestedEndTagIsIgnored", "<b><i>x</b>y</i>z",
                  "{0 -240 bi 000000 Mono}xy{0 -240 b 000000 Mono}z"},
        ParseCase{"Link", "<a href=\"go&quot;\" target=\"_top\">x</a>y",
                  "{0 -240  000000 Mono go\" _top}x{0 -240  000000 Mono}y"},
        ParseCase{"DeclarationsCommentsAndCdataAreNotTags", "<!DOCTYPE b><!-- <b> --><![CDATA[b]]>x",
                  "{0 -240  000000 Mono}x"},
        ParseCase{"ErrorKeepsTheTextBefore", "a<b c>d", "{0 -240  000000 Mono}a"}),
    [](const testing::TestParamInfo<ParseCase>& c) { return std::string(c.param.name); });

struct GenerateCase {
    const char* name;
    const char* markup;
    const char* generated;
};

class GenerateMarkupCases : public testing::TestWithParam<GenerateCase> {};

TEST_P(GenerateMarkupCases, WritesBack) {
    test::MonoFontHost host;
    EditText field(Rect{0, 5000, 0, 5000}, MarkupRecord(), &host);
    field.SetFieldText(GetParam().markup);
    EXPECT_STREQ(field.GetFieldText().CStr(), GetParam().generated);
}

// A paragraph is closed only if a newline ends it, because a paragraph end is read back as a
// newline: closing the one around a lone "x" would add a cell. Inside a run, a nested font tag
// names just the attribute that differs, here the colour. A link is written with its target even
// when that is empty.
INSTANTIATE_TEST_SUITE_P(
    Markup, GenerateMarkupCases,
    testing::Values(
        GenerateCase{"Empty", "", ""},
        GenerateCase{"OneBoldLine", "<b>x</b><br>",
                     "<p align=\"left\"><font face=\"Mono\" size=\"12\" color=\"#000000\"><b>x</b></font></p>"},
        GenerateCase{"LastParagraphWithoutNewlineStaysOpen", "x",
                     "<p align=\"left\"><font face=\"Mono\" size=\"12\" color=\"#000000\">x</font>"},
        GenerateCase{"OnlyChangedAttributes", "a<font color=\"#FF0000\">b</font>c",
                     "<p align=\"left\"><font face=\"Mono\" size=\"12\" color=\"#000000\">a"
                     "<font color=\"#FF0000\">b</font>c</font>"},
        GenerateCase{"LinkWithoutTarget", "<a href=\"u\">x</a>",
                     "<p align=\"left\"><font face=\"Mono\" size=\"12\" color=\"#000000\">"
                     "<a href=\"u\" target=\"\">x</a></font>"},
        GenerateCase{"QuotesEscapedInValuesAndText", "<a href='a\"b'>&quot;&amp;</a>",
                     "<p align=\"left\"><font face=\"Mono\" size=\"12\" color=\"#000000\">"
                     "<a href=\"a&quot;b\" target=\"\">&quot;&amp;</a></font>"}),
    [](const testing::TestParamInfo<GenerateCase>& c) { return std::string(c.param.name); });

// A random field: paragraphs of one alignment each, runs of random formats
// (names, sizes, colours, styles, links with quotes and ampersands) and
// newlines in the definition's format, as markup can express them.
void FillRandomField(EditText& field, std::mt19937& random) {
    // Gives 0 to n - 1, so n must be above zero.
    auto pick = [&](int32_t n) { return int32_t(random() % uint32_t(n)); };
    const char* names[] = {"Mono", "Serif"};
    // Whole points, as the markup writes them: 12, 20, 1 and 127, the last two being the limits of
    // the parser.
    const int32_t sizes[] = {-240, -400, -20, -2540};
    // All opaque, because the six hex digits of a markup colour have no place for alpha.
    const RGBA colors[] = {0xFF000000, 0xFF0000FF, 0xFF123456};
    const char* urls[] = {"", "http://x/?a=1&b=\"2\"", "u'v"};
    const char* text = "abc <&>\"' xyz";
    int32_t paragraphs = 1 + pick(4);
    for (int32_t p = 0; p < paragraphs; ++p) {
        // Set once before the runs, so that the cells of a paragraph and its newline share one
        // alignment.
        field.CurrentParagraph().alignment = pick(3);
        for (int32_t runs = 1 + pick(4); runs > 0; --runs) {
            // The current format lasts from one insertion to the next, so each run sets all the
            // attributes again, down to an empty link.
            TextFormat& f = field.CurrentFormat();
            f.SetFontName(names[pick(2)]);
            f.SetSize(sizes[pick(4)]);
            f.color = colors[pick(3)];
            f.flags = uint32_t(pick(2)) * FMT_BOLD | uint32_t(pick(2)) * FMT_ITALIC |
                      uint32_t(pick(2)) * FMT_UNDERLINE;
            f.SetUrl(urls[pick(3)]);
            // A target is written only as part of a link, so one without an address would be lost
            // on the way back.
            f.SetTarget(f.url[0] && pick(2) ? "_blank" : "");
            int32_t start = pick(int32_t(strlen(text)));
            // The piece has at least one character and never passes the end: `text` has 13, so a
            // start of 12 leaves a length of exactly 1, and a start of 10 allows 1 to 3.
            std::vector<uint16_t> codes = Codes(std::string(text + start, 1 + pick(int32_t(strlen(text)) - start)));
            field.InsertChars(codes.data(), int32_t(codes.size()), false);
        }
        // Paragraphs before the last need their newline. The last gets one half of the time, so
        // both closed and open endings occur.
        if (p + 1 < paragraphs || pick(2)) {
            // The generator closes the font before the paragraph, so a newline in the last run's
            // format would come back in another one.
            field.ResetCurrentFormat();
            uint16_t newline = 10;
            field.InsertChars(&newline, 1, false);
        }
    }
}

// Holds the formats themselves, since two fields may number equal formats differently in their
// tables.
struct CellValue {
    uint16_t code;
    TextFormat format;
    ParagraphFormat paragraph;
};

std::vector<CellValue> Cells(const EditText& field) {
    std::vector<CellValue> out;
    for (int32_t i = 0; i < field.LineCount(); ++i) {
        for (int32_t c = 0; c < field.Line(i).Count(); ++c) {
            const CharCell& cell = field.Line(i).cells[c];
            out.push_back({cell.code, field.RunFormats()[cell.format], field.ParagraphFormats()[cell.paragraph]});
        }
    }
    return out;
}

TEST(Markup, RandomFieldsRoundTrip) {
    // The fixed seed repeats the same fields in each run. One generator serves all the rounds, so
    // a round's field depends on those before it.
    std::mt19937 random(17);
    for (int32_t round = 0; round < 300; ++round) {
        test::MonoFontHost host;
        EditText original(Rect{0, 50000, 0, 5000}, MarkupRecord(), &host);
        FillRandomField(original, random);
        // Kept in a variable because the pointer from CStr() is used until the end of the round.
        OwnedText markup = original.GetFieldText();
        EditText copy(Rect{0, 50000, 0, 5000}, MarkupRecord(), &host);
        copy.SetFieldText(markup.CStr());
        std::vector<CellValue> a = Cells(original), b = Cells(copy);
        // Has to stop the test on a difference, since the loop below indexes `b` by the size of
        // `a`.
        ASSERT_EQ(a.size(), b.size()) << markup.CStr();
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].code, b[i].code) << "cell " << i << " of " << markup.CStr();
            ASSERT_TRUE(a[i].format == b[i].format) << "cell " << i << " of " << markup.CStr();
            ASSERT_TRUE(a[i].paragraph == b[i].paragraph) << "cell " << i << " of " << markup.CStr();
        }
        // Generating from the copy must give the same markup again, which also catches differences
        // that the cells do not show.
        ASSERT_STREQ(copy.GetFieldText().CStr(), markup.CStr());
    }
}

}  // namespace
}  // namespace qvz

// EditText: storage, editing, word wrap and layout numbers, exact through
// the equal-advance test font (every character 100 twips wide).
#include <gtest/gtest.h>

#include "field_fixture.h"
#include "platform/font_codepage.h"

namespace qvz {
namespace {

using test::MONO_ADVANCE;
using test::Codes;
using test::Lines;
using test::MakeField;
using test::MonoRecord;
using Strings = std::vector<std::string>;

// Checks in exact twips and cell counts how an edit field wraps, edits, measures and scrolls its
// text. Tables of cases feed the parameterized tests, and single tests take one field through a
// sequence of edits. A field test builds the font host first, hands its address to the field,
// changes the text and then reads back lines, positions or scroll offsets. The host is declared
// before the field so that it is destroyed after it. Tests of double-byte breaks also switch the
// ANSI code page, which the tests share, and set it back.
struct WrapCase {
    const char* name;
    int16_t indent;
    const char* text;
    Strings lines;
    std::vector<int32_t> lineStarts;  // ColumnX of column 0, line by line
};

class WordWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(WordWrap, BreaksAndIndents) {
    test::MonoFontHost host;
    EditFieldRecord record = MonoRecord(EDIT_WORD_WRAP | EDIT_MULTILINE | EDIT_HAS_LAYOUT);
    record.indent = GetParam().indent;
    auto field = MakeField(host, record);
    field->SetFieldText(GetParam().text);
    EXPECT_EQ(Lines(*field), GetParam().lines);
    std::vector<int32_t> starts;
    for (int32_t i = 0; i < field->LineCount(); ++i) starts.push_back(field->ColumnX(i, 0, true).x);
    EXPECT_EQ(starts, GetParam().lineStarts);
    // Wrapping only divides the cells into lines: the text read back has the newlines that were
    // set and nothing added at the wrap points.
    EXPECT_EQ(std::string(field->GetFieldText().CStr()), GetParam().text);
}

// The field is 1000 wide and a line must stay short of that, so nine characters of 100 fit and a
// tenth moves on. With an indent of 200, "hello " ends at 800 and "world" wraps to 0, while "ab"
// follows a newline and starts at 200 again. With an indent of 850 one character ends at 950 and a
// second would end at 1050; a line without room for two is not broken, so all six stay together.
INSTANTIATE_TEST_SUITE_P(
    EditText, WordWrap,
    testing::Values(
        WrapCase{"SpaceStaysAtLineEnd", 0, "hello world again", {"hello ", "world ", "again"}, {0, 0, 0}},
        WrapCase{"LongWordBreaksWhereItStopsFitting", 0, "abcdefghijklmno", {"abcdefghi", "jklmno"}, {0, 0}},
        WrapCase{"HyphenBreaks", 0, "abcd-efghijk", {"abcd-", "efghijk"}, {0, 0}},
        WrapCase{"NineCharactersFitTenDoNot", 0, "abcdefghi", {"abcdefghi"}, {0}},
        WrapCase{"IndentOnlyOnParagraphStarts", 200, "hello world\nab",
                 {"hello ", "world\n", "ab"}, {200, 0, 200}},
        WrapCase{"TwoCellsThatDoNotFitStayWhole", 850, "abcdef", {"abcdef"}, {850}},
        WrapCase{"NewlineAtEndGivesEmptyLine", 0, "ab\n", {"ab\n", ""}, {0, 0}}),
    [](const testing::TestParamInfo<WrapCase>& c) { return std::string(c.param.name); });

TEST(EditText, ReflowAfterEditsMatchesAFreshLayout) {
    test::MonoFontHost host;
    EditFieldRecord record = MonoRecord(EDIT_WORD_WRAP | EDIT_MULTILINE);
    auto field = MakeField(host, record);
    field->SetFieldText("aa bb cc dd ee ff gg\nhh ii");
    field->SetSelection(0, 0, true);
    // "xxxx aa bb" would be ten characters, so the line breaks after "aa " and the rest of the
    // paragraph flows again: "bb cc dd " is nine, and the next "e" would be the tenth.
    field->InsertChars(Codes("xxxx ").data(), 5, false);
    EXPECT_EQ(Lines(*field), (Strings{"xxxx aa ", "bb cc dd ", "ee ff gg\n", "hh ii"}));
    field->DeleteRange(0, 5);
    EXPECT_EQ(Lines(*field), (Strings{"aa bb cc ", "dd ee ff ", "gg\n", "hh ii"}));
    // The end is exclusive. Position 20 is the newline and 21 the first "h" of "hh ii", so "aa bb
    // " and "h ii" remain, joined into one paragraph of ten characters that has to wrap again.
    field->DeleteRange(6, 22);  // across lines and the newline
    EXPECT_EQ(Lines(*field), (Strings{"aa bb h ", "ii"}));
    EXPECT_EQ(field->CharacterCount(), 10);
}

TEST(EditText, LongTextWrapsIntoLinesThatFit) {
    test::MonoFontHost host;
    auto field = MakeField(host, MonoRecord(EDIT_WORD_WRAP | EDIT_MULTILINE));
    std::string text;
    while (text.size() < 65536) text += "word ";
    // 65536 is no multiple of 5, so the loop stops at 13108 words, or 65540 characters, more than
    // a 16-bit position can count.
    field->SetFieldText(text.c_str());
    Strings lines = Lines(*field);
    // Ten characters reach the right edge, so each line holds one word.
    ASSERT_EQ(lines.size(), text.size() / 5);
    for (const std::string& line : lines) ASSERT_EQ(line, "word ");
    EXPECT_EQ(field->CharacterCount(), int32_t(text.size()));
}

TEST(EditText, PlainTextLinesAndTextBack) {
    test::MonoFontHost host;
    auto field = MakeField(host, MonoRecord(EDIT_MULTILINE));
    field->SetFieldText("a\rb");
    EXPECT_EQ(Lines(*field), (Strings{"a\n", "b"}));
    EXPECT_STREQ(field->GetFieldText().CStr(), "a\nb");
    // The position just after a newline belongs to the next line, not to the end of the line
    // before.
    EXPECT_EQ(field->PosToLineCol(2), (LineCol{1, 0}));
    EXPECT_EQ(field->LineColToPos(1, 5), 3);
    EXPECT_EQ(field->LineColToPos(7, 0), 3) << "past the last line is the character count";
    // Position 2 is now the character count, and it falls on the empty line opened by the last
    // newline.
    field->SetFieldText("a\n");
    EXPECT_EQ(field->PosToLineCol(2), (LineCol{1, 0}));
}

TEST(EditText, SettingTextReplacesItInReadOnlyFieldsToo) {
    test::MonoFontHost host;
    auto field = MakeField(host, MonoRecord(EDIT_READ_ONLY));
    field->SetFieldText("one");
    field->SetFieldText("two");
    EXPECT_STREQ(field->GetFieldText().CStr(), "two");
    // The last argument is true for typed input, which the read-only flag stops and the maximum
    // length limits.
    field->InsertChars(Codes("x").data(), 1, true);
    EXPECT_STREQ(field->GetFieldText().CStr(), "two") << "typing does nothing in a read-only field";
}

TEST(EditText, SameTextAgainKeepsTheSelection) {
    test::MonoFontHost host;
    auto field = MakeField(host, MonoRecord(0));
    field->SetFieldText("hello");
    field->SetSelection(2, 4, true);
    field->SetFieldText("hello");
    EXPECT_EQ(field->Anchor(), 2);
    EXPECT_EQ(field->Caret(), 4);
    // Different text cuts the selection to the new length: the caret goes from 4 to 2, and the
    // anchor, already at 2, stays.
    field->SetFieldText("hi");
    EXPECT_EQ(field->Anchor(), 2);
    EXPECT_EQ(field->Caret(), 2);
}

TEST(EditText, MaximumLengthLimitsTypingOnly) {
    test::MonoFontHost host;
    EditFieldRecord record = MonoRecord(EDIT_HAS_MAX_LENGTH);
    record.maxLength = 5;
    auto field = MakeField(host, record);
    field->SetFieldText("abcd");
    field->SetSelection(4, 4, true);
    // Four of the five places are taken, so the "x" goes in and "yz" is dropped; the insertion is
    // not refused as a whole.
    field->InsertChars(Codes("xyz").data(), 3, true);
    EXPECT_STREQ(field->GetFieldText().CStr(), "abcdx");
    field->InsertChars(Codes("y").data(), 1, true);
    EXPECT_STREQ(field->GetFieldText().CStr(), "abcdx");
    field->SetFieldText("abcdefgh");
    EXPECT_EQ(field->CharacterCount(), 8) << "text set by the program is not limited";
}

TEST(EditText, OverwriteStopsAtTheNewline) {
    test::MonoFontHost host;
    host.overwrite = true;
    auto field = MakeField(host, MonoRecord(EDIT_MULTILINE));
    field->SetFieldText("ab\ncd");
    field->SetSelection(1, 1, true);
    // "X" replaces the "b". At the newline replacing ends and "YZ" is inserted before it, so the
    // second line stays as it was.
    field->InsertChars(Codes("XYZ").data(), 3, true);
    EXPECT_EQ(Lines(*field), (Strings{"aXYZ\n", "cd"}));
    EXPECT_EQ(field->Caret(), 4);
}

TEST(EditText, ZeroCodesAndMissingGlyphsAreDropped) {
    test::MonoFontHost host;
    auto field = MakeField(host, MonoRecord(0));
    // The test font has glyphs for 9 to 255 and five double-byte codes, and 0x8300 is not among
    // them. The newline is kept and opens a second line even without EDIT_MULTILINE.
    const uint16_t codes[] = {'a', 0, 'b', 0x8300, '\n'};
    field->InsertChars(codes, 5, false);
    EXPECT_EQ(Lines(*field), (Strings{"ab\n", ""}));
}

// One line of text in a field 5000 wide. In `position`, x is where `column` starts, but end is
// where the whole line ends.
struct LayoutCase {
    const char* name;
    uint8_t alignment;
    uint16_t leftMargin;
    int16_t leading;
    const char* text;
    int32_t column;
    ColumnPosition position;
    int32_t height;
};

class Layout : public testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, ColumnsAndHeights) {
    test::MonoFontHost host;
    EditFieldRecord record = MonoRecord(EDIT_HAS_LAYOUT);
    record.alignment = GetParam().alignment;
    record.leftMargin = GetParam().leftMargin;
    record.leading = GetParam().leading;
    auto field = MakeField(host, record, Rect{0, 5000, 0, 1000});
    field->SetFieldText(GetParam().text);
    ColumnPosition at = field->ColumnX(0, GetParam().column, false);
    EXPECT_EQ(at.x, GetParam().position.x);
    EXPECT_EQ(at.end, GetParam().position.end);
    EXPECT_EQ(field->LineMetrics(0).height, GetParam().height);
}

// The right-aligned line runs from 4699 to 4999. A tab goes to the next multiple of 1000, and from
// a stop to the one after it: in "a\tb\tc" the "b" stands at 1000 and the "c" at 2000, so the line
// ends at 2100. Heights are ascent 400 plus descent 100 plus leading.
INSTANTIATE_TEST_SUITE_P(
    EditText, Layout,
    testing::Values(LayoutCase{"Left", 0, 0, 0, "abc", 2, {200, 300}, 500},
                    LayoutCase{"CentreHalvesTheRoom", 2, 0, 0, "abc", 0, {(5000 - 300) / 2, 5000 - (5000 - 300) / 2}, 500},
                    LayoutCase{"RightLeavesOneUnit", 1, 0, 0, "abc", 0, {5000 - 300 - 1, 4999}, 500},
                    LayoutCase{"LeftMarginAndLeading", 0, 100, 50, "abc", 1, {200, 400}, 550},
                    LayoutCase{"TabToNextStop", 0, 0, 0, "a\tb\tc", 2, {1000, 2100}, 500},
                    LayoutCase{"TabAtAStopMovesOn", 0, 0, 0, "\t\tb", 2, {2000, 2100}, 500},
                    LayoutCase{"ColumnPastTheEnd", 0, 0, 0, "ab", 9, {200, 200}, 500}),
    [](const testing::TestParamInfo<LayoutCase>& c) { return std::string(c.param.name); });

TEST(EditText, PasswordMeasuresAsterisksAndTabs) {
    test::MonoFontHost host;
    auto field = MakeField(host, MonoRecord(EDIT_PASSWORD), Rect{0, 5000, 0, 1000});
    field->SetFieldText("a\tb");
    // The tab counts as one asterisk like the other cells, so the end is at 300. Unmasked, it
    // would push the "b" to 1000 and the end to 1100.
    EXPECT_EQ(field->ColumnX(0, 3, true).x, 3 * MONO_ADVANCE);
}

struct ScrollCase {
    const char* name;
    uint32_t flags;
    const char* text;
    int32_t maxScroll;
};

class MaxScroll : public testing::TestWithParam<ScrollCase> {};

TEST_P(MaxScroll, CountsFromTheBottom) {
    test::MonoFontHost host;
    auto field = MakeField(host, MonoRecord(EDIT_MULTILINE | GetParam().flags));
    field->SetFieldText(GetParam().text);
    EXPECT_EQ(field->MaxScroll(), GetParam().maxScroll);
}

// Lines are 500 high in a field of 1000, so two show and the maximum is the number left over.
// Three newlines make four lines and leave two; the read-only field leaves out the empty fourth
// and gets one.
INSTANTIATE_TEST_SUITE_P(EditText, MaxScroll,
                         testing::Values(ScrollCase{"TwoLinesFit", 0, "a\nb", 0},
                                         ScrollCase{"EmptyLastLineCounts", 0, "a\nb\nc\n", 2},
                                         ScrollCase{"ReadOnlySkipsEmptyLastLine", EDIT_READ_ONLY, "a\nb\nc\n", 1},
                                         ScrollCase{"PartLineNeedsItsAscent", 0, "a\nb\nc", 1}),
                         [](const testing::TestParamInfo<ScrollCase>& c) { return std::string(c.param.name); });

TEST(EditText, HitTestsAndScrollingToTheCaret) {
    test::MonoFontHost host;
    auto field = MakeField(host, MonoRecord(EDIT_MULTILINE));
    field->SetFieldText("hello\nworld\nthree\nfour");
    // A hit goes to the nearer side of the character. Column 2 covers 200 to 300, so 240 gives 2
    // and the middle, 250, already gives 3.
    EXPECT_EQ(field->HitTest(240, 10), (LineCol{0, 2}));
    EXPECT_EQ(field->HitTest(250, 10), (LineCol{0, 3}));
    EXPECT_EQ(field->HitTest(0, 600), (LineCol{1, 0}));
    LineCol below = field->HitTest(900, 5000);
    EXPECT_EQ(below.line, 1) << "below the field: the last visible line";
    EXPECT_EQ(field->LineColToPos(below.line, below.column), 11) << "before its newline";
    EXPECT_EQ(field->VisibleLineCount(), 2);
    field->SetSelection(20, 20, false);
    EXPECT_EQ(field->TopLine(), 2);
    EXPECT_EQ(field->MaxHScroll(), 0);
}

TEST(EditText, HorizontalScrollFollowsTheCaretWithoutWrap) {
    test::MonoFontHost host;
    auto field = MakeField(host, MonoRecord(0));
    field->SetFieldText("abcdefghijklmnopqrst");  // 2000 wide in 1000
    EXPECT_EQ(field->MaxHScroll(), 2000 + 250 - 1000);
    // The caret at 1500 then stands 750 into the field, with 250 still visible to its right.
    field->SetSelection(15, 15, false);
    EXPECT_EQ(field->HScroll(), 750);
    field->SetSelection(0, 0, false);
    EXPECT_EQ(field->HScroll(), 0);
}

// Bounds from a damaged movie: the field's right edge at the most negative
// twip value must not overflow while the caret is scrolled into view.
TEST(EditText, ScrollingToTheCaretInExtremeBounds) {
    test::MonoFontHost host;
    auto field = MakeField(host, MonoRecord(0), Rect{INT32_MIN, INT32_MIN, 0, 1000});
    field->SetFieldText("abcdefghij");
    field->SetSelection(10, 10, false);
    // The exact offset is left open; only the limits must hold, even for a field without width.
    EXPECT_GE(field->HScroll(), 0);
    EXPECT_LE(field->HScroll(), field->MaxHScroll());
}

struct BreakCase {
    const char* name;
    uint32_t code;
    uint32_t next;
    bool doubleByte;
    bool shiftJisPage;
    bool allowed;
};

class BreakRules : public testing::TestWithParam<BreakCase> {};

TEST_P(BreakRules, Allowed) {
    SetAnsiCodePage(GetParam().shiftJisPage ? AnsiCodePage::SHIFT_JIS : AnsiCodePage::WINDOWS_1252);
    // EXPECT rather than ASSERT, since a failed ASSERT would return before the code page is set
    // back.
    EXPECT_EQ(EditText::BreakAllowed(GetParam().code, GetParam().next, GetParam().doubleByte),
              GetParam().allowed);
    SetAnsiCodePage(AnsiCodePage::WINDOWS_1252);
}

// The first two kana cases differ only in the code page. With Shift-JIS a line may break between
// double-byte characters, but not before the full stop, after the opening bracket or between the
// yen sign and a digit. Two ASCII letters stay together even with `doubleByte` set.
INSTANTIATE_TEST_SUITE_P(
    EditText, BreakRules,
    testing::Values(BreakCase{"AfterSpace", ' ', 'a', false, false, true},
                    BreakCase{"AfterHyphen", '-', 'a', false, false, true},
                    BreakCase{"InsideWord", 'a', 'b', false, false, false},
                    BreakCase{"KanaNeedDoubleByteCodePage", 0x82A0, 0x82A2, true, false, false},
                    BreakCase{"BetweenKana", 0x82A0, 0x82A2, true, true, true},
                    BreakCase{"NotBeforeFullStop", 0x82A0, 0x8142, true, true, false},
                    BreakCase{"NotAfterOpeningBracket", 0x8175, 0x82A0, true, true, false},
                    BreakCase{"NotBetweenYenAndDigit", 0x818F, '5', true, true, false},
                    BreakCase{"AsciiPairUsesSpaceRule", 'a', 'b', true, true, false}),
    [](const testing::TestParamInfo<BreakCase>& c) { return std::string(c.param.name); });

TEST(EditText, DoubleByteTextBreaksBetweenCharacters) {
    SetAnsiCodePage(AnsiCodePage::SHIFT_JIS);
    test::MonoFontHost host;
    host.shiftJis = true;
    auto field = MakeField(host, MonoRecord(EDIT_WORD_WRAP), Rect{0, 500, 0, 1000});
    std::vector<uint16_t> codes = {0x82A0, 0x82A2, 0x82A4, 0x82A0, 0x8142, 0x82A2};
    field->InsertChars(codes.data(), int32_t(codes.size()), false);
    // Set back ahead of the ASSERT, which leaves the test when it fails. The insertion above has
    // to run under Shift-JIS for its breaks.
    SetAnsiCodePage(AnsiCodePage::WINDOWS_1252);
    ASSERT_EQ(field->LineCount(), 2);
    EXPECT_EQ(field->Line(0).Count(), 3) << "the full stop may not begin a line: the break moves back";
}

}  // namespace
}  // namespace qvz

// Key commands and pointer events on an edit text field: each case starts
// from a text and a selection, presses keys, and checks the text, the
// selection, the top line and the clipboard (the equal-advance test font:
// 100 twips a character, lines 500 twips high).
#include <gtest/gtest.h>

#include "field_fixture.h"
#include "platform/font_codepage.h"

namespace qvz {
namespace {

using test::MakeField;
using test::MonoRecord;

// A typed character goes through the same number as a command: KEY_RIGHT is one press, 'x' is
// another. A double-byte character takes two entries, one per byte, as in {0x82}, {0xA0}.
struct Key {
    uint32_t number;
    uint32_t modifiers = 0;
};
constexpr uint32_t S = KEY_SHIFT, C = KEY_CONTROL;

// Rows fill this by position, so a new member belongs at the end with a default, or the existing
// rows would shift. A row that needs only the last member still has to spell out the ones before
// it, hence the "nullptr, 0, false" before THREE_LINES_HIGH.
struct KeyCase {
    const char* name;
    const char* text;
    // Positions count characters, not bytes: the two-byte character typed in
    // LeadByteWaitsForItsTrail leaves the caret at 1. The caret may lie before the anchor, as
    // after a selection made leftwards (5, 3).
    int32_t anchor, caret;
    uint32_t flags;
    std::vector<Key> keys;
    // What follows the keys.
    const char* textAfter;
    // The top line counts from 0, so with TEN_LINES it equals the digit shown on the first visible
    // line.
    int32_t anchorAfter, caretAfter, topLineAfter;
    const char* clipboardAfter;  // null: nothing was put there
    const char* clipboardBefore = nullptr;
    // 0 means no limit, since the test then leaves EDIT_HAS_MAX_LENGTH out of the flags.
    int32_t maxLength = 0;
    bool shiftJisPage = false;
    // The default shows two lines of 500; the paging rows raise it to three.
    int32_t height = 1000;  // of the field's bounds, in twips
};

// Holds no state of its own: host, clipboard and field are built inside the test body, so no row
// sees another row's clipboard.
class Keys : public testing::TestWithParam<KeyCase> {};

TEST_P(Keys, EditTheField) {
    const KeyCase& c = GetParam();
    // The code page is set through a free function and outlives the field, so each case picks its
    // own page before any text or key reaches the field.
    SetAnsiCodePage(c.shiftJisPage ? AnsiCodePage::SHIFT_JIS : AnsiCodePage::WINDOWS_1252);
    test::MonoFontHost host;
    // Seeded before the keys run so that KEY_PASTE finds it; the length leaves out the terminating
    // zero.
    if (c.clipboardBefore) host.clipboard.WriteText(c.clipboardBefore, strlen(c.clipboardBefore));
    EditFieldRecord record = MonoRecord(c.flags | (c.maxLength ? EDIT_HAS_MAX_LENGTH : 0));
    record.maxLength = uint16_t(c.maxLength);
    // The bounds run x from 0 to 1000, room for ten characters of 100 twips, and y from 0 to the
    // row's height.
    auto field = MakeField(host, record, Rect{0, 1000, 0, c.height});
    field->SetFieldText(c.text);
    field->SetSelection(c.anchor, c.caret, true);
    // The keys go to the same field one after another, so state carries over between them: a lead
    // byte waits for the next key, and KEY_OVERWRITE changes how the following 'x' is typed.
    for (const Key& key : c.keys) field->KeyCommand(key.number, key.modifiers);
    EXPECT_STREQ(field->GetFieldText().CStr(), c.textAfter);
    EXPECT_EQ(field->Anchor(), c.anchorAfter);
    EXPECT_EQ(field->Caret(), c.caretAfter);
    EXPECT_EQ(field->TopLine(), c.topLineAfter);
    OwnedText clipboard;
    bool had = host.clipboard.ReadText(&clipboard);
    if (c.clipboardAfter && c.clipboardAfter != c.clipboardBefore) {
        // Stops here on a failed read, because there would be no clipboard text to compare.
        ASSERT_TRUE(had);
        EXPECT_STREQ(clipboard.CStr(), c.clipboardAfter);
    } else if (!c.clipboardBefore) {
        // With nothing seeded and nothing expected, the read itself must fail. This is how
        // PasswordNeverCopies shows that neither copy nor cut wrote anything.
        EXPECT_FALSE(had) << clipboard.CStr();
    }
    // The tests below set no page themselves, so the default is put back for them.
    SetAnsiCodePage(AnsiCodePage::WINDOWS_1252);
}

const char* const TEN_LINES = "0\n1\n2\n3\n4\n5\n6\n7\n8\n9";
// Three lines of 500 (an undisplayed field lays out in its whole bounds).
constexpr int32_t THREE_LINES_HIGH = 1500;

// Some rows worked out. DownKeepsTheColumn: caret 2 is column 2, the next line starts at 4, so it
// lands on 6. The paste row has 3 characters and a limit of 5, so only "12" of "1234" fits. Paging
// moves 1500 / 500 = 3 lines: the top line goes 0, 3, 6, then stops at 10 - 3 = 7 instead of 9,
// and a page up from there gives 4. The lambda makes each row's name part of its test name, so
// names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    EditText, Keys,
    testing::Values(
        // selection and collapse
        KeyCase{"ShiftRightTwiceSelects", "hello", 3, 3, 0, {{KEY_RIGHT, S}, {KEY_RIGHT, S}}, "hello", 3, 5, 0, nullptr},
        KeyCase{"RightCollapsesToTheEnd", "hello", 3, 5, 0, {{KEY_RIGHT}}, "hello", 5, 5, 0, nullptr},
        KeyCase{"LeftCollapsesToTheStart", "hello", 5, 3, 0, {{KEY_LEFT}}, "hello", 3, 3, 0, nullptr},
        KeyCase{"ShiftHomeKeepsTheAnchor", "ab\ncd", 5, 5, EDIT_MULTILINE, {{KEY_HOME, S}}, "ab\ncd", 5, 3, 0, nullptr},
        KeyCase{"EndStopsBeforeTheNewline", "ab\ncd", 0, 0, EDIT_MULTILINE, {{KEY_END}}, "ab\ncd", 2, 2, 0, nullptr},
        KeyCase{"ControlEndGoesToTheTextEnd", "ab\ncd", 0, 0, EDIT_MULTILINE, {{KEY_END, C}}, "ab\ncd", 5, 5, 0, nullptr},
        KeyCase{"SelectAll", "abc", 1, 1, 0, {{KEY_SELECT_ALL}}, "abc", 0, 3, 0, nullptr},
        KeyCase{"SelectAllNeedsSelection", "abc", 1, 1, EDIT_NO_SELECT, {{KEY_SELECT_ALL}}, "abc", 1, 1, 0, nullptr},
        // word moves
        KeyCase{"ControlRightEndsTheWord", "hello world", 2, 2, 0, {{KEY_RIGHT, C}}, "hello world", 5, 5, 0, nullptr},
        KeyCase{"ControlRightFromASpace", "hello world", 5, 5, 0, {{KEY_RIGHT, C}}, "hello world", 11, 11, 0, nullptr},
        KeyCase{"ControlLeftToTheWordStart", "hello world", 11, 11, 0, {{KEY_LEFT, C}, {KEY_LEFT, C}}, "hello world", 0, 0, 0, nullptr},
        KeyCase{"UnderscoreBelongsToTheWord", "a_b c", 0, 0, 0, {{KEY_RIGHT, C}}, "a_b c", 3, 3, 0, nullptr},
        // deletes and moves at the edges
        KeyCase{"BackspaceAtTheStart", "abc", 0, 0, 0, {{KEY_BACKSPACE}}, "abc", 0, 0, 0, nullptr},
        KeyCase{"DeleteAtTheEnd", "abc", 3, 3, 0, {{KEY_DELETE}}, "abc", 3, 3, 0, nullptr},
        KeyCase{"BackspaceDeletesBefore", "abc", 2, 2, 0, {{KEY_BACKSPACE}}, "ac", 1, 1, 0, nullptr},
        KeyCase{"DeleteClearsTheSelection", "abcdef", 4, 1, 0, {{KEY_DELETE}}, "aef", 1, 1, 0, nullptr},
        KeyCase{"ReadOnlyKeepsItsText", "abc", 1, 1, EDIT_READ_ONLY, {{KEY_BACKSPACE}, {'x'}, {KEY_RIGHT}}, "abc", 2, 2, 0, nullptr},
        KeyCase{"UpFromTheFirstLine", "ab\ncd", 1, 1, EDIT_MULTILINE, {{KEY_UP}}, "ab\ncd", 0, 0, 0, nullptr},
        KeyCase{"DownFromTheLastLine", "ab\ncd", 4, 4, EDIT_MULTILINE, {{KEY_DOWN}}, "ab\ncd", 5, 5, 0, nullptr},
        KeyCase{"DownKeepsTheColumn", "abc\nde", 2, 2, EDIT_MULTILINE, {{KEY_DOWN}}, "abc\nde", 6, 6, 0, nullptr},
        KeyCase{"ControlUpDoesNothing", "ab\ncd", 4, 4, EDIT_MULTILINE, {{KEY_UP, C}}, "ab\ncd", 4, 4, 0, nullptr},
        // Enter
        KeyCase{"EnterInASingleLineField", "ab", 1, 1, 0, {{KEY_ENTER}}, "ab", 1, 1, 0, nullptr},
        KeyCase{"EnterSplitsTheLine", "ab", 1, 1, EDIT_MULTILINE, {{KEY_ENTER}}, "a\nb", 2, 2, 0, nullptr},
        // typing
        KeyCase{"TypingReplacesTheSelection", "abcd", 1, 3, 0, {{'x'}}, "axd", 2, 2, 0, nullptr},
        KeyCase{"ControlCodesAreNotTyped", "", 0, 0, 0, {{18}, {31}, {127}, {'x'}}, "x", 1, 1, 0, nullptr},
        KeyCase{"OverwriteModeReplaces", "abc", 0, 0, 0, {{KEY_OVERWRITE}, {'x'}}, "xbc", 1, 1, 0, nullptr},
        KeyCase{"LeadByteWaitsForItsTrail", "", 0, 0, 0, {{0x82}, {0xA0}}, "\x82\xA0", 1, 1, 0, nullptr,
                nullptr, 0, true},
        KeyCase{"NonLeadByteIsTypedAtOnce", "", 0, 0, 0, {{'a'}, {0x82}, {0xA2}}, "a\x82\xA2", 2, 2, 0, nullptr,
                nullptr, 0, true},
        // clipboard
        KeyCase{"CopyPutsTheSelection", "hello", 1, 4, 0, {{KEY_COPY}}, "hello", 1, 4, 0, "ell"},
        KeyCase{"CopyKeepsNewlines", "a\nb", 0, 3, EDIT_MULTILINE, {{KEY_COPY}}, "a\nb", 0, 3, 0, "a\nb"},
        KeyCase{"CutCopiesThenClears", "hello", 1, 4, 0, {{KEY_CUT}}, "ho", 1, 1, 0, "ell"},
        KeyCase{"PasswordNeverCopies", "secret", 0, 6, EDIT_PASSWORD, {{KEY_COPY}, {KEY_CUT}}, "secret", 0, 6, 0, nullptr},
        KeyCase{"PasswordStillSelectsAll", "secret", 2, 2, EDIT_PASSWORD, {{KEY_SELECT_ALL}}, "secret", 0, 6, 0, nullptr},
        KeyCase{"ReadOnlyCopiesButDoesNotCut", "hello", 0, 2, EDIT_READ_ONLY, {{KEY_CUT}, {KEY_COPY}}, "hello", 0, 2, 0, "he"},
        KeyCase{"PasteAgainstTheMaximumLength", "abc", 3, 3, 0, {{KEY_PASTE}}, "abc12", 5, 5, 0, "1234", "1234", 5},
        KeyCase{"PasteDropsCarriageReturns", "", 0, 0, EDIT_MULTILINE, {{KEY_PASTE}}, "x\ny", 3, 3, 0, "x\r\ny", "x\r\ny"},
        KeyCase{"ReadOnlyDoesNotPaste", "ab", 1, 1, EDIT_READ_ONLY, {{KEY_PASTE}}, "ab", 1, 1, 0, "z", "z"},
        // pages: the caret stays and the top line is not scrolled back to it
        KeyCase{"PageDownMovesAFieldHeight", TEN_LINES, 0, 0, EDIT_MULTILINE, {{KEY_PAGE_DOWN}}, TEN_LINES, 0, 0, 3,
                nullptr, nullptr, 0, false, THREE_LINES_HIGH},
        KeyCase{"PageDownStopsAtTheLastPage", TEN_LINES, 0, 0, EDIT_MULTILINE,
                {{KEY_PAGE_DOWN}, {KEY_PAGE_DOWN}, {KEY_PAGE_DOWN}}, TEN_LINES, 0, 0, 7, nullptr, nullptr, 0, false,
                THREE_LINES_HIGH},
        KeyCase{"PageUpFromTheLastPage", TEN_LINES, 0, 0, EDIT_MULTILINE,
                {{KEY_PAGE_DOWN}, {KEY_PAGE_DOWN}, {KEY_PAGE_DOWN}, {KEY_PAGE_UP}}, TEN_LINES, 0, 0, 4, nullptr,
                nullptr, 0, false, THREE_LINES_HIGH},
        KeyCase{"AMoveAfterPagingScrollsBack", TEN_LINES, 0, 0, EDIT_MULTILINE, {{KEY_PAGE_DOWN}, {KEY_RIGHT}},
                TEN_LINES, 1, 1, 0, nullptr, nullptr, 0, false, THREE_LINES_HIGH}),
    [](const testing::TestParamInfo<KeyCase>& c) { return std::string(c.param.name); });

// All the fields share one host, so the "x" written halfway stays on the clipboard for the later
// ones. That is why the password field reports paste, and why its absence on the read-only field
// comes from the flag and not from an empty clipboard.
TEST(EditText, EditAbilitiesFollowTheSelectionAndTheClipboard) {
    test::MonoFontHost host;
    auto field = MakeField(host, MonoRecord(0));
    field->SetFieldText("hello");
    field->SetSelection(0, 0, true);
    EXPECT_EQ(field->EditAbilities(), EDIT_ABILITY_SELECT_ALL);
    field->SetSelection(0, 2, true);
    EXPECT_EQ(field->EditAbilities(),
              EDIT_ABILITY_SELECT_ALL | EDIT_ABILITY_COPY | EDIT_ABILITY_CUT | EDIT_ABILITY_CLEAR);
    host.clipboard.WriteText("x", 1);
    EXPECT_TRUE(field->EditAbilities() & EDIT_ABILITY_PASTE);

    auto password = MakeField(host, MonoRecord(EDIT_PASSWORD));
    password->SetFieldText("secret");
    password->SetSelection(0, 3, true);
    // A selection in a password field can be cleared, but its text must not leave through copy or
    // cut.
    EXPECT_EQ(password->EditAbilities(), EDIT_ABILITY_SELECT_ALL | EDIT_ABILITY_CLEAR | EDIT_ABILITY_PASTE);
    auto readOnly = MakeField(host, MonoRecord(EDIT_READ_ONLY));
    readOnly->SetFieldText("text");
    readOnly->SetSelection(0, 3, true);
    EXPECT_EQ(readOnly->EditAbilities(), EDIT_ABILITY_SELECT_ALL | EDIT_ABILITY_COPY);
    EXPECT_EQ(MakeField(host, MonoRecord(EDIT_NO_SELECT))->EditAbilities(), 0u);
}

// ====================== pointer ======================

// A displayed outline field whose field units are device units.
std::unique_ptr<EditText> DisplayedField(test::MonoFontHost& host, uint32_t flags, const char* text) {
    // This changes the caller's host, so it holds for any other field on that host too. The host
    // must also outlive the returned field.
    host.displayed = true;
    auto field = MakeField(host, MonoRecord(flags));
    field->UpdateFieldMatrix();
    field->SetFieldText(text);
    field->SetSelection(0, 0, true);
    return field;
}

// x of the caret place before `column` on the first line (the identity
// matrix leaves the layout at the field's bounds), and the line's middle.
constexpr int32_t ColumnPoint(int32_t column) { return 100 * column; }
// Half of the 500-twip first line, so a point at this height is well clear of the line's edges.
constexpr int32_t LINE_MIDDLE = 250;

TEST(EditTextPointer, DragSelectsAndShiftPressExtends) {
    test::MonoFontHost host;
    auto field = DisplayedField(host, 0, "abcdefgh");
    field->MouseEvent(ColumnPoint(1), LINE_MIDDLE, POINTER_PRESSED);
    // Holding moves only the caret; the anchor stays where the press put it, at 1.
    field->MouseEvent(ColumnPoint(4), LINE_MIDDLE, POINTER_HELD);
    field->MouseEvent(ColumnPoint(4), LINE_MIDDLE, POINTER_RELEASED);
    EXPECT_EQ(field->Anchor(), 1);
    EXPECT_EQ(field->Caret(), 4);
    EXPECT_FALSE(field->Tracking());
    // Moves the clock well past the double-press time, so the next press is judged as a single
    // one. Shift is set on the host, as the pointer event has no modifier argument.
    host.now = 1000;
    host.shift = true;
    field->MouseEvent(ColumnPoint(6), LINE_MIDDLE, POINTER_PRESSED);
    field->MouseEvent(ColumnPoint(6), LINE_MIDDLE, POINTER_RELEASED);
    EXPECT_EQ(field->Anchor(), 1);
    EXPECT_EQ(field->Caret(), 6);
}

// Column 5 falls inside "two", which spans 4 to 7, so a word selection is easy to tell from the
// plain caret at 5.
TEST(EditTextPointer, SecondPressSoonAtTheSamePointSelectsTheWord) {
    test::MonoFontHost host;
    auto field = DisplayedField(host, 0, "one two three");
    auto click = [&](int64_t at) {
        host.now = at;
        field->MouseEvent(ColumnPoint(5), LINE_MIDDLE, POINTER_PRESSED);
        field->MouseEvent(ColumnPoint(5), LINE_MIDDLE, POINTER_RELEASED);
    };
    click(0);
    // 249 ms after the first press still counts as a double press; 250 ms, tried below, does not.
    click(249);
    EXPECT_EQ(field->Anchor(), 4);
    EXPECT_EQ(field->Caret(), 7);
    // 751 ms after the previous press, so this one starts a new pair.
    click(1000);
    click(1250);  // too late: a plain click
    EXPECT_EQ(field->Anchor(), 5);
    EXPECT_EQ(field->Caret(), 5);
}

TEST(EditTextPointer, HeldLeftOfTheFieldScrollsOneStepPerTick) {
    test::MonoFontHost host;
    auto field = DisplayedField(host, 0, "abcdefghijklmnopqrstuvwxyz");
    // The 26 characters take 2600 twips in a 1000-twip layout, so a caret at the end forces the
    // text to scroll. The assertion below makes sure there is something to scroll back.
    field->SetSelection(26, 26, false);
    int32_t scroll = field->HScroll();
    ASSERT_GT(scroll, 0);
    // Subtracting the scroll turns a place in the text into a point in the field: with a scroll of
    // 1600, column 20 would be at 2000 - 1600 = 400.
    field->MouseEvent(ColumnPoint(20) - scroll, LINE_MIDDLE, POINTER_PRESSED);
    field->MouseEvent(-500, LINE_MIDDLE, POINTER_HELD);
    std::vector<int32_t> scrolls;
    // The clock advances by half a scroll interval per call, so every second call should find no
    // step due. The upper time limit ends the loop even if the scroll never reaches 0.
    for (host.now = 100; host.now <= 1500 && field->HScroll() > 0; host.now += 50) {
        field->AutoScroll();
        scrolls.push_back(field->HScroll());
    }
    // Needed before back(), which is undefined on an empty vector.
    ASSERT_FALSE(scrolls.empty());
    EXPECT_EQ(scrolls.back(), 0);
    // One step of a quarter of the 1000-twip layout every 100 ms, none between.
    for (size_t i = 1; i < scrolls.size(); ++i) {
        // Entry 0 is taken at 100 ms, so odd entries (150, 250, ...) must not move and even ones
        // (200, 300, ...) move by 250. The last step may be shorter, as it stops at 0.
        int32_t moved = scrolls[i - 1] - scrolls[i];
        EXPECT_TRUE(i % 2 == 1 ? moved == 0 : moved == 250 || scrolls[i] == 0) << i << ": " << moved;
    }
    EXPECT_EQ(field->Anchor(), 20);
    EXPECT_LT(field->Caret(), 20);
}

TEST(EditTextPointer, ReleaseOnALinkFollowsIt) {
    test::MonoFontHost host;
    auto field = DisplayedField(host, EDIT_HTML, "<a href=\"http://example.com/\" target=\"_top\">go</a> <a href=\"x:y\">n</a>");
    field->MouseEvent(ColumnPoint(1), LINE_MIDDLE, POINTER_PRESSED);
    // The press alone must not follow the link; only the release does.
    EXPECT_TRUE(host.links.empty());
    field->MouseEvent(ColumnPoint(1), LINE_MIDDLE, POINTER_RELEASED);
    // In the markup's font x = 280 hits the cell of "n" and x = 200 the
    // space between the links.
    field->MouseEvent(280, LINE_MIDDLE, POINTER_RELEASED);
    FieldLink link;
    EXPECT_FALSE(field->LinkAt(200, LINE_MIDDLE, &link));
    EXPECT_FALSE(field->LinkAt(ColumnPoint(2), 5000, &link));              // below the field
    // Links are logged in order as address and target, with "-" where the markup gives no target.
    // The second came from a release without a press of its own, and the two LinkAt queries added
    // nothing.
    EXPECT_EQ(host.links, (std::vector<std::string>{"http://example.com/ _top", "x:y -"}));
}

}  // namespace
}  // namespace qvz

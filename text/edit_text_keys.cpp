// KeyCommand: key numbers become caret moves, selection changes and edits
// of the field with the text focus, with the clipboard behind cut, copy and
// paste. Read-only fields keep moves, selection, copy and select all; a
// password field never lets its real text out. Every command but the page
// moves ends by scrolling the caret into view (a page move scrolls on its
// own and would be undone).
#include <climits>
#include <cstring>

#include "platform/font_codepage.h"
#include "text/edit_text.h"

namespace qvz {

namespace {

bool IsWordCode(uint32_t code) {
    // Every code from 256 up counts as part of a word, while 128 to 255 do not.
    return code >= 256 || (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
           (code >= '0' && code <= '9') || code == '_';
}

// Codes that are typed: control codes and DEL are not characters.
bool IsTypedCode(uint32_t code) { return code >= 32 && code != 127 && code <= 0xFFFF; }

}  // namespace

// Returns null for any position without a cell, including the caret position after the last
// character. The pointer refers to the line's own storage, so it must not be kept across an edit.
const CharCell* EditText::CellAt(int32_t position) const {
    if (position < 0 || position >= characterCount_) return nullptr;
    LineCol at = PosToLineCol(position);
    if (at.line >= LineCount() || at.column >= lines_[at.line]->Count()) return nullptr;
    return &lines_[at.line]->cells[at.column];
}

// A break after a position where a line may wrap, at a newline, and at
// every code that is not part of a word; double-byte characters are.
bool EditText::IsWordBreak(int32_t position) const {
    const CharCell* cell = CellAt(position);
    // Positions outside the text count as breaks, so loops that step over breaks need their own
    // bound.
    if (!cell) return true;
    if (cell->code == 10) return true;
    const CharCell* next = CellAt(position + 1);
    // The double-byte rules apply if either neighbour's format asks for them, since the break lies
    // between the two cells.
    uint32_t flags = runFormats_[cell->format].flags | (next ? runFormats_[next->format].flags : 0);
    if (BreakAllowed(cell->code, next ? next->code : 0, flags & FMT_SHIFT_JIS)) return true;
    return !IsWordCode(cell->code);
}

// ====================== moves ======================

void EditText::MoveCaret(int32_t position, bool extend) {
    // Without extend the anchor follows the caret and the selection collapses. Scrolling is
    // suppressed because KeyCommand scrolls once at its end.
    SetSelection(extend ? anchor_ : position, position, true);
}

int32_t EditText::WordMoveLeft() const {
    // Skips the breaks left of the caret, then the word before them. With six cells, breaks at 2
    // and 3 and the caret at 6, the first loop stays put and the second stops at 4, the start of
    // the last word.
    int32_t p = caret_;
    while (p > 0 && IsWordBreak(p - 1)) --p;
    while (p > 0 && !IsWordBreak(p - 1)) --p;
    return p;
}

int32_t EditText::WordMoveRight() const {
    // The mirror of WordMoveLeft, but it stops at a word's end: with breaks at 2 and 3 it goes
    // from 0 to 2, and from 2 over both breaks to 6. The bound on the first loop is essential, as
    // every position past the text is a break.
    int32_t p = caret_;
    while (p < characterCount_ && IsWordBreak(p)) ++p;
    while (p < characterCount_ && !IsWordBreak(p)) ++p;
    return p;
}

// The top line moves by the field's height: the new top is the first line
// whose bottom lies below the offset, and an offset that leaves less than a
// field's height below it shows the last page.
void EditText::PageBy(int32_t direction) {
    LayoutScope scope(*this);
    int64_t fieldHeight = int64_t(layout_.ymax) - layout_.ymin;
    int64_t above = 0, total = 0;
    for (int32_t j = 0; j < LineCount(); ++j) {
        int64_t height = LineMetrics(j).height;
        if (j < topLine_) above += height;
        total += height;
    }
    int64_t offset = above + direction * fieldHeight;
    int32_t most = MaxScroll();
    int32_t line = most;
    if (offset < total - fieldHeight) {
        int64_t bottom = 0;
        for (line = 0; line < LineCount(); ++line) {
            bottom += LineMetrics(line).height;
            if (bottom > offset) break;
        }
    }
    topLine_ = ClampInt32(line, 0, most);
}

// ====================== edits ======================

void EditText::ClearSelection() {
    // Checked here because the clear key calls this without a test of its own.
    if (flags_ & EDIT_READ_ONLY) return;
    int32_t from = anchor_ < caret_ ? anchor_ : caret_;
    int32_t to = anchor_ < caret_ ? caret_ : anchor_;
    if (from >= to) return;
    DeleteRange(from, to);
    // Both ends collapse to the start of the deleted range, since the old upper end may now lie
    // past the character count.
    SetSelection(from, from, true);
}

void EditText::TypeCode(uint32_t code) {
    if (flags_ & EDIT_READ_ONLY) return;
    // The narrowing loses nothing: callers pass 10, a code up to 0xFFFF or two bytes joined into
    // one.
    auto cell = uint16_t(code);
    InsertChars(&cell, 1, true);
}

void EditText::Copy() {
    TextClipboard* clipboard = host_->Clipboard();
    // Copy refuses password fields itself, so each command that reaches it is covered.
    if ((flags_ & EDIT_PASSWORD) || !clipboard || anchor_ == caret_) return;
    int32_t from = anchor_ < caret_ ? anchor_ : caret_;
    int32_t to = anchor_ < caret_ ? caret_ : anchor_;
    OwnedText text = TextOfRange(from, to, CLIPBOARD_NEWLINE_TEXT);
    if (text) clipboard->WriteText(text.CStr(), text.Length());
}

void EditText::Paste() {
    TextClipboard* clipboard = host_->Clipboard();
    OwnedText text;
    if ((flags_ & EDIT_READ_ONLY) || !clipboard || !clipboard->ReadText(&text)) return;
    // Drops every code 13 in place, so a 13, 10 pair arrives as one newline: four bytes "a", 13,
    // 10, "b" become three. Writing into the same buffer works because kept never runs ahead of i.
    size_t kept = 0;
    char* bytes = text.Data();
    for (size_t i = 0; i < text.Length(); ++i) {
        if (bytes[i] != 13) bytes[kept++] = bytes[i];
    }
    if (kept > size_t(INT32_MAX)) return;
    BlockArray<uint16_t> codes;
    // One slot per byte is enough, since BytesToCodes writes at most as many codes as it reads
    // bytes.
    if (!codes.Reserve(kept)) return;
    InsertChars(codes.Data(), BytesToCodes(bytes, int32_t(kept), codes.Data()), true);
}

// ====================== the key table ======================

void EditText::KeyCommand(uint32_t number, uint32_t modifiers) {
    bool shift = modifiers & KEY_SHIFT;
    bool control = modifiers & KEY_CONTROL;
    bool readOnly = flags_ & EDIT_READ_ONLY;
    int32_t from = anchor_ < caret_ ? anchor_ : caret_;
    int32_t to = anchor_ < caret_ ? caret_ : anchor_;
    switch (number) {
        case KEY_LEFT:
            // Control wins over the selection and moves from the caret. Otherwise a plain arrow
            // collapses a selection to its near end: with anchor 3 and caret 7, left goes to 3 and
            // right to 7, while shift and left moves the caret to 6.
            MoveCaret(control ? WordMoveLeft() : from < to && !shift ? from : (caret_ > 0 ? caret_ - 1 : 0), shift);
            break;
        case KEY_RIGHT:
            MoveCaret(control                 ? WordMoveRight()
                      : from < to && !shift ? to
                                            : (caret_ < characterCount_ ? caret_ + 1 : caret_),
                      shift);
            break;
        case KEY_HOME:
            MoveCaret(control ? 0 : LineColToPos(PosToLineCol(caret_).line, 0), shift);
            break;
        case KEY_END: {
            int32_t line = PosToLineCol(caret_).line;
            // TextCount leaves out the final newline, so End stops in front of it and not at the
            // start of the next line.
            int32_t count = line < LineCount() ? lines_[line]->TextCount() : 0;
            MoveCaret(control ? characterCount_ : LineColToPos(line, count), shift);
            break;
        }
        // Overwrite mode is kept by the host, not by this field.
        case KEY_OVERWRITE: host_->SetOverwriteMode(!host_->OverwriteMode()); break;
        case KEY_DELETE:
            if (readOnly) break;
            if (from < to)
                ClearSelection();
            else if (caret_ < characterCount_)
                DeleteRange(caret_, caret_ + 1);
            break;
        case KEY_CLEAR: ClearSelection(); break;
        case KEY_BACKSPACE:
            if (readOnly) break;
            if (from < to) {
                ClearSelection();
            } else if (caret_ > 0) {
                int32_t before = caret_ - 1;
                DeleteRange(before, caret_);
                SetSelection(before, before, true);
            }
            break;
        case KEY_CUT:
            // Password fields must stop here: Copy would write nothing, and ClearSelection would
            // then delete text that is not on the clipboard.
            if (readOnly || (flags_ & EDIT_PASSWORD)) break;
            Copy();
            ClearSelection();
            break;
        case KEY_COPY: Copy(); break;
        case KEY_PASTE: Paste(); break;
        case KEY_SELECT_ALL:
            if (flags_ & EDIT_NO_SELECT) break;
            SetSelection(0, characterCount_, true);
            hScroll_ = 0;
            break;
        case KEY_ENTER:
            if (!readOnly && (flags_ & EDIT_MULTILINE)) TypeCode(10);
            break;
        case KEY_UP:
        case KEY_DOWN: {
            if (control) break;
            LineCol at = PosToLineCol(caret_);
            // The column is a cell index, not an x, so the caret can shift sideways between lines
            // with characters of different widths.
            MoveCaret(LineColToPos(number == KEY_UP ? at.line - 1 : at.line + 1, at.column), shift);
            break;
        }
        case KEY_PAGE_UP:
        case KEY_PAGE_DOWN: PageBy(number == KEY_PAGE_UP ? -1 : 1); return;
        default:
            if (readOnly || !IsTypedCode(number)) break;
            // A lead byte is held back and nothing is inserted until the next byte arrives. If
            // 0x82 is a lead byte, 0x82 followed by 0xA0 is typed as the single code 0x82A0.
            if (pendingLead_ < 0 && number < 256 && IsLeadByte(uint8_t(number))) {
                pendingLead_ = int32_t(number);
            } else if (pendingLead_ >= 0 && number < 256) {
                TypeCode(uint32_t(pendingLead_) << 8 | number);
                pendingLead_ = -1;
            } else {
                TypeCode(number);
            }
            break;
    }
    ScrollIntoView();
}

uint32_t EditText::EditAbilities() {
    if (flags_ & EDIT_NO_SELECT) return 0;
    uint32_t abilities = EDIT_ABILITY_SELECT_ALL;
    bool selection = anchor_ != caret_;
    bool copy = selection && !(flags_ & EDIT_PASSWORD);
    if (copy) abilities |= EDIT_ABILITY_COPY;
    // Read-only fields leave with select all and perhaps copy; everything added below changes the
    // text.
    if (flags_ & EDIT_READ_ONLY) return abilities;
    if (copy) abilities |= EDIT_ABILITY_CUT;
    // Clearing needs only a selection, so a password field offers it although copy and cut are
    // withheld.
    if (selection) abilities |= EDIT_ABILITY_CLEAR;
    TextClipboard* clipboard = host_->Clipboard();
    if (clipboard && clipboard->HasText()) abilities |= EDIT_ABILITY_PASTE;
    return abilities;
}

}  // namespace qvz

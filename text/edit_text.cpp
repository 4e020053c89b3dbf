// EditText storage and editing: creation from the definition, lines and
// cells, InsertChars, DeleteRange, the selection, and the field's text as
// bytes. Inserting holds the cells after the caret aside once, so text with
// many newlines is inserted in one pass whatever follows the caret.
#include "text/edit_text.h"

#include <new>

#include "platform/font_codepage.h"
#include "text/device_font.h"
#include "text/markup_field.h"

namespace qvz {

// GetFieldText hands this to TextOfRange, which writes it for each newline cell.
const char* const NEWLINE_TEXT = "\n";
const char* const CLIPBOARD_NEWLINE_TEXT = "\n";

namespace {

// A definition without a font: the format's size in twips.
constexpr int32_t DEFAULT_FORMAT_SIZE = 360;

bool IsAsciiLetter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Gives no result: a caller that has to know whether the bytes were stored compares the count
// afterwards, as SetFieldText does.
void AppendBytes(BlockArray<char>& out, const char* bytes, size_t n) {
    out.Insert(out.Count(), bytes, n);
}

}  // namespace

// For a password field the step between codes is 0, so the same code is read n times and the real
// characters never reach the caller. That code is static because the returned view points at it.
// Otherwise the view points into `cells`.
CharCodes CellCodes(const CharCell* cells, int32_t n, bool password) {
    static const uint16_t passwordCode = PASSWORD_CODE;
    if (password) return CharCodes{reinterpret_cast<const uint8_t*>(&passwordCode), 0, n};
    return CharCodes::Of(cells, n, &CharCell::code);
}

// Joins a lead byte and the byte after it into one code: with 0x83 as a lead byte, the bytes 83 9F
// 41 become 0x839F and 0x41. A lead byte at the very end stands alone. `codes` needs room for
// `length` entries, the most that can come out.
int32_t BytesToCodes(const char* bytes, int32_t length, uint16_t* codes) {
    int32_t n = 0;
    for (int32_t i = 0; i < length; ++i) {
        auto b = uint8_t(bytes[i]);
        if (IsLeadByte(b) && i + 1 < length) {
            codes[n++] = uint16_t(b << 8 | uint8_t(bytes[++i]));
        } else {
            codes[n++] = b;
        }
    }
    return n;
}

// ====================== creation ======================

EditText::EditText(const Rect& bounds, const EditFieldRecord& record, FieldHost* host)
    : host_(host ? host : &inertHost_), record_(record), definitionBounds_(bounds) {
    flags_ = record.flags;
    // Zero stands for no limit, and the insert functions test for a value above zero.
    maxLength_ = flags_ & EDIT_HAS_MAX_LENGTH ? record.maxLength : 0;
    if (flags_ & EDIT_HAS_LAYOUT) {
        // An alignment above 2 is replaced by 0, and an HTML field does not take its alignment
        // from the record at all.
        if (!(flags_ & EDIT_HTML)) paragraph_.alignment = record.alignment <= 2 ? record.alignment : 0;
        paragraph_.leftMargin = record.leftMargin;
        paragraph_.rightMargin = record.rightMargin;
        paragraph_.indent = record.indent;
        paragraph_.leading = record.leading;
    }
    layout_ = bounds;
    ResetCurrentFormat();
    // A new field has one empty line, so the caret at position 0 has a line to stand on.
    AppendEmptyLine();
}

// Painting ends first, while the formats that painterField_ points to still exist. The array holds
// plain pointers, so each line must be freed by hand.
EditText::~EditText() {
    painter_.EndPaint();
    for (int32_t i = 0; i < LineCount(); ++i) FreeLine(lines_[i]);
}

// Starts from a fresh format and assigns it to current_ as a whole, so nothing of the earlier
// format remains. If the host cannot describe the font, only the colour and size are set. An HTML
// field does not take over the font's bold and italic, but the Shift-JIS flag is kept for both
// kinds of field.
void EditText::ResetCurrentFormat() {
    TextFormat format;
    format.color = flags_ & EDIT_HAS_COLOR ? record_.color : 0xFF000000;
    if (!(flags_ & EDIT_HAS_FONT)) {
        format.SetFontName(DEFAULT_FONT_NAME);
        format.SetSize(DEFAULT_FORMAT_SIZE);
        current_ = format;
        return;
    }
    format.SetSize(-int32_t(record_.fontHeight));
    FieldFont font;
    if (host_->DescribeFont(record_.fontId, &font)) {
        format.SetFontName(font.name);
        format.flags = flags_ & EDIT_HTML ? 0 : font.styleFlags & (FMT_BOLD | FMT_ITALIC);
        if (font.shiftJis) format.flags |= FMT_SHIFT_JIS;
    }
    current_ = format;
}

// Copies the pointer and count of runFormats_, so it has to run again after a format has been
// added and before the painter uses the field.
void EditText::SyncPainterField() {
    painterField_.outlines = flags_ & EDIT_OUTLINES;
    painterField_.bounds = definitionBounds_;
    painterField_.fonts = host_->Fonts();
    painterField_.runFormats = runFormats_.Items();
    painterField_.runFormatCount = runFormats_.Count();
    painterField_.baseFormat = &current_;
}

// ====================== lines and cells ======================

TextLine* EditText::NewLine() {
    void* block = AllocBlock(sizeof(TextLine));
    return block ? new (block) TextLine : nullptr;
}

// Undoes NewLine: the destructor is called by hand because the line was built in a raw block. Null
// is allowed.
void EditText::FreeLine(TextLine* line) {
    if (!line) return;
    line->~TextLine();
    FreeBlock(line);
}

// On success lines_ owns the new line. On failure it is freed here.
bool EditText::AppendEmptyLine() {
    TextLine* line = NewLine();
    if (!line) return false;
    if (InsertLines(LineCount(), &line, 1)) return true;
    FreeLine(line);
    return false;
}

// Takes over the pointers only when it succeeds, and does not touch characterCount_. The caller
// has to account for cells already in the lines.
bool EditText::InsertLines(int32_t at, TextLine* const* lines, int32_t n) {
    if (n <= 0) return true;
    return lines_.Insert(size_t(ClampInt32(at, 0, LineCount())), lines, size_t(n));
}

// Frees the lines and takes their cells off characterCount_ before the pointers are removed. A
// count past the last line is cut short.
void EditText::RemoveLines(int32_t at, int32_t n) {
    if (at < 0 || n <= 0) return;
    if (n > LineCount() - at) n = LineCount() - at;
    if (n <= 0) return;
    for (int32_t i = at; i < at + n; ++i) {
        characterCount_ -= lines_[i]->Count();
        FreeLine(lines_[i]);
    }
    lines_.Remove(at, n);
}

bool EditText::InsertCells(TextLine& line, int32_t column, const CharCell* cells, int32_t n,
                           bool overwrite) {
    if (n <= 0) return true;
    column = ClampInt32(column, 0, line.Count());
    // Overwriting stops at the newline: the rest is inserted before it, so
    // lines never merge.
    int32_t replaced = overwrite && column < line.TextCount() ? line.TextCount() - column : 0;
    if (replaced > n) replaced = n;
    // This is the only step that can fail, and it comes before any cell is overwritten, so a
    // failure leaves the line as it was. Overwriting "abc" plus newline with "XYZ" from column 1
    // replaces two cells: Z goes in before the newline, then X and Y replace b and c, and the
    // count grows by one.
    if (!line.cells.Insert(size_t(column + replaced), cells + replaced, size_t(n - replaced))) return false;
    for (int32_t i = 0; i < replaced; ++i) line.cells[column + i] = cells[i];
    characterCount_ += n - replaced;
    // Each change of a line's cells must drop its cached metrics.
    line.metricsValid = false;
    return true;
}

void EditText::RemoveCells(TextLine& line, int32_t at, int32_t n) {
    at = ClampInt32(at, 0, line.Count());
    n = ClampInt32(n, 0, line.Count() - at);
    line.cells.Remove(size_t(at), size_t(n));
    characterCount_ -= n;
    line.metricsValid = false;
}

// ====================== positions ======================

LineCol EditText::PosToLineCol(int32_t position) const {
    int32_t start = 0;
    // Text is mostly added at the end: no walk is needed there.
    for (int32_t i = position < characterCount_ ? 0 : LineCount(); i < LineCount(); ++i) {
        int32_t count = lines_[i]->Count();
        if (position < start + count) return {i, position < start ? 0 : position - start};
        start += count;
    }
    if (LineCount() == 0) return {0, 0};
    const TextLine& last = *lines_[LineCount() - 1];
    // After a final newline the end lies on a line that does not exist yet, so callers must
    // compare the line with LineCount() before they use it as an index.
    if (last.EndsWithNewline()) return {LineCount(), 0};
    return {LineCount() - 1, last.Count()};
}

int32_t EditText::LineColToPos(int32_t line, int32_t column) const {
    if (line < 0) return 0;
    int32_t position = 0;
    int32_t before = line < LineCount() ? line : LineCount();
    for (int32_t i = 0; i < before; ++i) position += lines_[i]->Count();
    // Past the last line there is no column: the position is the end.
    if (line >= LineCount()) return position;
    return position + ClampInt32(column, 0, lines_[line]->TextCount());
}

// ====================== inserting and deleting ======================

int32_t EditText::TakeCells(const uint16_t* codes, int32_t n, bool typed, CharCell* out) {
    // InsertChars has already made sure that neither index is negative, which the narrowing to 16
    // bits would hide.
    auto format = uint16_t(runFormats_.IndexOf(current_));
    auto paragraph = uint16_t(paragraphFormats_.IndexOf(paragraph_));
    FontDefinition font;
    bool outlines = flags_ & EDIT_OUTLINES;
    // A field drawn with outlines can show only what its font contains. With no font found, just
    // the newlines are kept.
    bool hasFont = outlines && host_->Fonts() && FindFormatFont(*host_->Fonts(), current_, &font);
    int32_t taken = 0;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t code = codes[i];
        // A zero code would end the field's text early when it is read back.
        if (code == 0) continue;
        if (outlines && !IsNewlineCode(code)) {
            if (!hasFont) continue;
            if (GlyphIndex(font, code) == NO_GLYPH) {
                // A typed letter without a glyph is tried in the other case: 'a', 0x61, becomes
                // 'A', 0x41. Text set by the program is not changed in this way, and its missing
                // characters are dropped.
                if (!typed || !IsAsciiLetter(code)) continue;
                code ^= 0x20;  // the same letter in the other case
                if (GlyphIndex(font, code) == NO_GLYPH) continue;
            }
        }
        out[taken++] = CharCell{uint16_t(code), format, paragraph};
    }
    return taken;
}

// The codes become cells in TakeCells, go into the lines at the caret, and the touched lines are
// then wrapped anew. Read-only, the length limit and overwrite mode apply only to typed text,
// while text set by the program passes.
void EditText::InsertChars(const uint16_t* codes, int32_t n, bool typed) {
    if (n <= 0) return;
    if (typed && (flags_ & EDIT_READ_ONLY)) return;
    DeleteSelection();
    LayoutScope scope(*this);
    // A caret after a final newline has no line yet, and both insert functions index the caret's
    // line without a check.
    if (PosToLineCol(caret_).line >= LineCount() && !AppendEmptyLine()) return;
    if (runFormats_.IndexOf(current_) < 0 || paragraphFormats_.IndexOf(paragraph_) < 0) return;
    SyncPainterField();
    BlockArray<CharCell> cells;
    // Used as a plain buffer: TakeCells writes through Data(), and the array's own count stays 0.
    if (!cells.Reserve(size_t(n > 0 ? n : 0))) return;
    int32_t count = TakeCells(codes, n, typed, cells.Data());
    // Both lines get a value here because OverwriteSegments never sets firstLine, and
    // InsertSegments sets neither when it returns early.
    int32_t firstLine = PosToLineCol(caret_).line, lastLine = firstLine;
    int32_t inserted = typed && host_->OverwriteMode()
                           ? OverwriteSegments(cells.Data(), count, &lastLine)
                           : InsertSegments(cells.Data(), count, typed, &firstLine, &lastLine);
    if (flags_ & EDIT_WORD_WRAP) ReflowRange(firstLine, lastLine);
    if (inserted > 0) SetSelection(caret_ + inserted, caret_ + inserted, true);
}

int32_t EditText::InsertSegments(const CharCell* cells, int32_t n, bool typed, int32_t* firstLine,
                                 int32_t* lastLine) {
    LineCol at = PosToLineCol(caret_);
    TextLine* line = lines_[at.line];
    // The cells after the caret wait in a line of their own and join the
    // last line reached at the end.
    TextLine* tail = nullptr;
    // With "abcd", the caret at 2 and "x", newline, "y" to insert, "cd" waits in `tail`, the line
    // becomes "abx" plus newline, and the new line "y" takes "cd" back to become "ycd".
    if (at.column < line->Count()) {
        tail = NewLine();
        if (!tail || !tail->cells.Insert(0, line->cells.Data() + at.column, size_t(line->Count() - at.column))) {
            FreeLine(tail);
            return 0;
        }
        RemoveCells(*line, at.column, tail->Count());
        // RemoveCells took the waiting cells off the count. They still belong to the field and
        // must count towards maxLength_ in the loop.
        characterCount_ += tail->Count();
    }
    BlockArray<TextLine*> added;
    int32_t inserted = 0;
    for (int32_t start = 0; start < n;) {
        int32_t end = start;
        while (end < n && !IsNewlineCode(cells[end].code)) ++end;
        bool newline = end < n;
        int32_t length = end - start + (newline ? 1 : 0);
        int32_t count = length;
        // With a limit of 10 and 8 characters present, a segment of 5 is cut to 2.
        if (typed && maxLength_ > 0 && count > maxLength_ - characterCount_) {
            count = maxLength_ - characterCount_;
        }
        if (count <= 0 || !InsertCells(*line, line->Count(), cells + start, count, false)) break;
        inserted += count;
        // A segment cut by the limit has lost its newline, so no further line may be started.
        if (count < length || !newline) break;
        // A newline always opens another line, even when it is the last cell. The line is kept in
        // `added` for now, although InsertCells already counts the cells put into it.
        TextLine* next = NewLine();
        if (!next || !added.Push(next)) {
            FreeLine(next);
            break;
        }
        line = next;
        start += length;
    }
    if (tail) {
        // InsertCells adds these cells to the count again, so they are taken off first.
        characterCount_ -= tail->Count();
        if (InsertCells(*line, line->Count(), tail->cells.Data(), tail->Count(), false)) {
            FreeLine(tail);
        } else if (!added.Push(tail)) {
            // Nowhere to keep the rest of the line: it stays where it was.
            InsertCells(*lines_[at.line], lines_[at.line]->Count(), tail->cells.Data(), tail->Count(),
                        false);
            FreeLine(tail);
        } else {
            // The tail became a line of its own without passing through InsertCells, so its cells
            // are added to the count here.
            characterCount_ += tail->Count();
        }
    }
    // All new lines enter the array in one insertion, so the lines behind them move only once. If
    // that fails, their cells are appended to the first line.
    if (!InsertLines(at.line + 1, added.Data(), int32_t(added.Count()))) {
        for (TextLine* lost : added) {
            InsertCells(*lines_[at.line], lines_[at.line]->Count(), lost->cells.Data(), lost->Count(),
                        false);
            // The cells were counted when they entered the lost line. InsertCells counts them a
            // second time if it succeeds, and if it fails they are gone, so the subtraction is
            // right either way.
            characterCount_ -= lost->Count();
            FreeLine(lost);
        }
        added.Truncate(0);
    }
    *firstLine = at.line;
    *lastLine = at.line + int32_t(added.Count());
    return inserted;
}

int32_t EditText::OverwriteSegments(const CharCell* cells, int32_t n, int32_t* lastLine) {
    LineCol at = PosToLineCol(caret_);
    int32_t inserted = 0;
    for (int32_t start = 0; start < n;) {
        TextLine& line = *lines_[at.line];
        int32_t end = start;
        while (end < n && !IsNewlineCode(cells[end].code)) ++end;
        bool newline = end < n;
        int32_t count = end - start + (newline ? 1 : 0);
        int32_t length = count;
        int32_t replaceable = line.TextCount() > at.column ? line.TextCount() - at.column : 0;
        // Only cells beyond the line's existing text make the field longer. Four cells typed at
        // column 1 of a line of three replace two and add two. With 9 characters and a limit of
        // 10, one is cut, leaving 9 + 1.
        int32_t growth = count > replaceable ? count - replaceable : 0;
        if (maxLength_ > 0 && characterCount_ + growth > maxLength_) {
            count -= characterCount_ + growth - maxLength_;
        }
        if (count <= 0 || !InsertCells(line, at.column, cells + start, count, true)) break;
        inserted += count;
        if (count < length || !newline) break;
        // The typed newline has replaced a character too, and what follows it moves to a new line:
        // a newline typed at the start of "abc" leaves the newline alone on its line and "bc" on
        // the next.
        int32_t after = at.column + count;
        TextLine* next = NewLine();
        if (!next) break;
        // The rest is copied and the new line put in place before anything is removed from the old
        // line, so a failure here loses no text.
        if (!next->cells.Insert(0, line.cells.Data() + after, line.Count() - after) ||
            !InsertLines(at.line + 1, &next, 1)) {
            FreeLine(next);
            break;
        }
        // Balances RemoveCells in the next statement, since the cells only move from one line to
        // another.
        characterCount_ += next->Count();
        RemoveCells(line, after, next->Count());
        at = {at.line + 1, 0};
        start = end + 1;
    }
    *lastLine = at.line;
    return inserted;
}

void EditText::DeleteRange(int32_t from, int32_t to) {
    if (LineCount() == 0 || from >= to) return;
    LayoutScope scope(*this);
    // Both ends are looked up before anything is removed, because removal shifts the positions.
    LineCol a = PosToLineCol(from), b = PosToLineCol(to);
    if (a.line == b.line) {
        if (a.line < LineCount()) RemoveCells(*lines_[a.line], a.column, b.column - a.column);
    } else {
        // The first line loses its end with the newline, the last line its beginning, and the
        // lines between go as a whole. Deleting 1 to 7 from "ab", "cd", "ef", the first two ending
        // in newlines, leaves "a" and "f". The two cuts come first, while b.line is still the
        // right index.
        if (a.line < LineCount()) RemoveCells(*lines_[a.line], a.column, lines_[a.line]->Count());
        if (b.line < LineCount()) RemoveCells(*lines_[b.line], 0, b.column);
        RemoveLines(a.line + 1, b.line - a.line - 1);
    }
    // The line before is wrapped first, because the start of the shortened line may now fit on it.
    // That can reduce the number of lines, hence the check of a.line in the next statement.
    if (a.line > 0) Reflow(a.line - 1);
    Reflow(a.line < LineCount() ? a.line : LineCount() - 1);
    // The selection is only kept inside the text here, not shifted. DeleteSelection sets it to the
    // start of the deleted range itself.
    anchor_ = ClampInt32(anchor_, 0, characterCount_);
    caret_ = ClampInt32(caret_, 0, characterCount_);
}

// The anchor may lie on either side of the caret, so the two are put in order first. An empty
// selection changes nothing.
void EditText::DeleteSelection() {
    int32_t from = anchor_ < caret_ ? anchor_ : caret_;
    int32_t to = anchor_ < caret_ ? caret_ : anchor_;
    if (from >= to) return;
    DeleteRange(from, to);
    SetSelection(from, from, true);
}

// ====================== selection ======================

void EditText::SetSelection(int32_t anchor, int32_t caret, bool withoutScrolling) {
    anchor = ClampInt32(anchor, 0, characterCount_);
    caret = ClampInt32(caret, 0, characterCount_);
    // An unchanged selection returns early, without a new current format and without scrolling.
    if (anchor == anchor_ && caret == caret_) return;
    anchor_ = anchor;
    caret_ = caret;
    LineCol at = PosToLineCol(caret);
    // Text inserted next takes the format of the character after the caret. At the end of the text
    // there is none, and current_ stays as it was.
    if (at.line < LineCount() && at.column < lines_[at.line]->Count()) {
        current_ = runFormats_[lines_[at.line]->cells[at.column].format];
    }
    if (!withoutScrolling) ScrollIntoView();
}

// ====================== text as bytes ======================

OwnedText EditText::TextOfRange(int32_t from, int32_t to, const char* newline) const {
    BlockArray<char> bytes;
    size_t newlineLength = strlen(newline);
    int32_t position = 0;
    for (int32_t i = 0; i < LineCount() && position < to; ++i) {
        const TextLine& line = *lines_[i];
        // `position` counts every cell, newlines included, so it agrees with PosToLineCol. `to` is
        // exclusive.
        for (int32_t c = 0; c < line.Count() && position < to; ++c, ++position) {
            if (position < from) continue;
            uint16_t code = line.cells[c].code;
            if (code == 10) {
                AppendBytes(bytes, newline, newlineLength);
            } else if (code != 13) {
                // The reverse of BytesToCodes: 0x839F gives the bytes 83 9F, high byte first, and
                // 0x41 only the second byte of the pair. Code 13 is left out.
                char pair[2] = {char(code >> 8), char(code)};
                AppendBytes(bytes, code >= 256 ? pair : pair + 1, code >= 256 ? 2 : 1);
            }
        }
    }
    OwnedText text;
    text.Assign(bytes.Data(), bytes.Count());
    return text;
}

OwnedText EditText::GetFieldText() {
    if (flags_ & EDIT_HTML) return GenerateMarkup(*this, 0, characterCount_);
    return TextOfRange(0, characterCount_, NEWLINE_TEXT);
}

void EditText::SetFieldText(const char* text) {
    OwnedText now = GetFieldText();
    // Setting the text that is already there changes nothing, so formats and selection survive.
    if (strcmp(now.CStr(), text) == 0) return;
    int32_t anchor = anchor_, caret = caret_;
    SetSelection(0, characterCount_, true);
    DeleteSelection();
    if (flags_ & EDIT_HTML) {
        ParseMarkupIntoField(*this, text);
    } else {
        auto length = int32_t(strlen(text));
        BlockArray<uint16_t> codes;
        if (!codes.Reserve(size_t(length))) return;
        BlockArray<char> bytes;
        AppendBytes(bytes, text, size_t(length));
        // AppendBytes does not report a failure, so the count shows whether the whole text was
        // copied.
        if (bytes.Count() != size_t(length)) return;
        for (int32_t i = 0; i < length; ++i) {
            if (bytes[i] == 13) bytes[i] = 10;
        }
        // Passed as not typed, so the text goes into a read-only field too and is not cut at
        // maxLength_.
        InsertChars(codes.Data(), BytesToCodes(bytes.Data(), length, codes.Data()), false);
    }
    // The old selection is put back as far as the new text reaches. It is assigned directly,
    // because SetSelection would also replace the current format.
    anchor_ = ClampInt32(anchor, 0, characterCount_);
    caret_ = ClampInt32(caret, 0, characterCount_);
}

// ====================== scrolling state ======================

void EditText::SetTopLine(int32_t line) { topLine_ = ClampInt32(line, 0, MaxScroll()); }

// A scroll below zero or beyond the furthest one is moved to the nearest valid value.
void EditText::SetHScroll(int32_t scroll) { hScroll_ = ClampInt32(scroll, 0, MaxHScroll()); }

}  // namespace qvz

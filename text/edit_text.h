// EditText: the live text of one placed edit text field. The text is lines
// of cells (code, run format index, paragraph format index); layout breaks
// them at newlines and, with word wrap, at the right margin.
// Invariants: a newline (10 or 13) is always the last cell of its line;
// every line but the last ends with a newline or is a soft-wrapped
// continuation of the next; the character count is the sum of the line
// counts; cells refer only to existing formats; anchor and caret lie in
// 0..character count.
#pragma once

#include <cstdint>

#include "format/edit_field_record.h"
#include "geom/block_array.h"
#include "geom/owned_text.h"
#include "geom/types.h"
#include "text/field_host.h"
#include "text/format_tables.h"
#include "text/text_painter.h"

namespace qvz {

struct CharCell {
    uint16_t code = 0;
    uint16_t format = 0;
    uint16_t paragraph = 0;
};

// The codes a field measures and draws for `n` cells: their own, or the
// password character for each.
CharCodes CellCodes(const CharCell* cells, int32_t n, bool password);

constexpr bool IsNewlineCode(uint32_t code) { return code == 10 || code == 13; }
constexpr uint32_t TAB_CODE = 9;
// What a password field measures and draws for every character.
constexpr uint16_t PASSWORD_CODE = 42;

constexpr int32_t ClampInt32(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }


// Modifier bits of key commands.
constexpr uint32_t KEY_SHIFT = 0x01;
constexpr uint32_t KEY_CONTROL = 0x02;
// Key numbers of the commands; any other number is a character code.
enum : uint32_t {
    KEY_LEFT = 1, KEY_RIGHT, KEY_HOME, KEY_END, KEY_OVERWRITE, KEY_DELETE, KEY_CLEAR, KEY_BACKSPACE,
    KEY_CUT, KEY_COPY, KEY_PASTE, KEY_SELECT_ALL, KEY_ENTER, KEY_UP, KEY_DOWN, KEY_PAGE_UP,
    KEY_PAGE_DOWN
};
// Pointer event kinds, from the button state before and after the event.
constexpr int32_t POINTER_PRESSED = 0, POINTER_HELD = 1, POINTER_RELEASED = 2, POINTER_MOVED = 3,
                  POINTER_REPEAT = 5;
// What EditAbilities offers.
constexpr uint32_t EDIT_ABILITY_CUT = 0x02, EDIT_ABILITY_COPY = 0x04, EDIT_ABILITY_PASTE = 0x08,
                   EDIT_ABILITY_CLEAR = 0x10, EDIT_ABILITY_SELECT_ALL = 0x20;
// A second press this soon at the same point is a double click.
constexpr int64_t DOUBLE_CLICK_MS = 250;
// A held drag outside the field scrolls at most this often.
constexpr int64_t AUTO_SCROLL_MS = 100;

// A link in a markup field: the address and target of its run format.
struct FieldLink {
    const char* address = nullptr;
    const char* target = nullptr;  // null when the format names none
};

// What GetFieldText writes for code 10, and copying to the clipboard.
extern const char* const NEWLINE_TEXT;
extern const char* const CLIPBOARD_NEWLINE_TEXT;

struct TextLine {
    BlockArray<CharCell> cells;
    bool metricsValid = false;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t leading = 0;
    int32_t height = 0;

    int32_t Count() const { return int32_t(cells.Count()); }
    bool EndsWithNewline() const { return Count() > 0 && IsNewlineCode(cells[Count() - 1].code); }
    // The count without a final newline.
    int32_t TextCount() const { return EndsWithNewline() ? Count() - 1 : Count(); }
};

struct LineCol {
    int32_t line = 0;
    int32_t column = 0;
    bool operator==(const LineCol&) const = default;
};

struct ColumnPosition {
    int32_t x = 0;
    int32_t end = 0;  // x of the line's end
};

struct LineMetricsValues {
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t leading = 0;
    int32_t height = 0;
};

class EditText {
public:
    // Create: `bounds` are the definition's, `record` its fields (its texts
    // point into the movie buffer, which outlives the field).
    EditText(const Rect& bounds, const EditFieldRecord& record, FieldHost* host);
    EditText(const EditText&) = delete;
    EditText& operator=(const EditText&) = delete;
    ~EditText();

    // ----- text -----
    void SetFieldText(const char* text);
    OwnedText GetFieldText();
    // The bytes of positions [from, to) with `newline` for code 10.
    OwnedText TextOfRange(int32_t from, int32_t to, const char* newline) const;
    void InsertChars(const uint16_t* codes, int32_t n, bool typed);
    void DeleteRange(int32_t from, int32_t to);
    // Deletes the selection whatever the flags (text replaced by the
    // program, not by the user) and puts the caret at its start.
    void DeleteSelection();

    // ----- selection and scrolling -----
    void SetSelection(int32_t anchor, int32_t caret, bool withoutScrolling);
    void ScrollIntoView();
    int32_t Anchor() const { return anchor_; }
    int32_t Caret() const { return caret_; }
    int32_t TopLine() const { return topLine_; }
    int32_t HScroll() const { return hScroll_; }
    void SetTopLine(int32_t line);
    void SetHScroll(int32_t scroll);

    // ----- positions and layout -----
    LineCol PosToLineCol(int32_t position) const;
    int32_t LineColToPos(int32_t line, int32_t column) const;
    LineCol HitTest(int32_t x, int32_t y);
    ColumnPosition ColumnX(int32_t line, int32_t column, bool withoutAlignment);
    int32_t ColumnAt(int32_t line, int32_t x, bool withoutAlignment);
    LineMetricsValues LineMetrics(int32_t line);
    int32_t MaxScroll();
    int32_t MaxHScroll();
    int32_t VisibleLineCount();
    void SetFieldBounds(const Rect& rect);
    int32_t FieldScale(int32_t length, bool vertical) const;
    // Re-breaks the paragraph holding line `start` from that line on and
    // returns the index of the paragraph's last line.
    int32_t Reflow(int32_t start);
    static bool BreakAllowed(uint32_t code, uint32_t next, bool doubleByteRules);

    // ----- matrix and drawing -----
    // Takes the host's field matrix when the field is displayed.
    void UpdateFieldMatrix();
    void SetFieldMatrix(const Matrix& matrix);
    const Matrix& FieldMatrix() const { return painterField_.matrix; }
    // Draws the field: into `device` in device mode, into the painter's
    // outline canvas in outline mode (device null).
    void DrawField(TextDevice* device);

    // ----- the user's editing (edit_text_keys.cpp, edit_text_pointer.cpp) -----
    // A key number with its modifier bits (KEY_SHIFT, KEY_CONTROL).
    void KeyCommand(uint32_t number, uint32_t modifiers);
    // A pointer event at device pixels (x, y); kind is a POINTER_ value.
    void MouseEvent(int32_t x, int32_t y, int32_t kind);
    // Extends a held selection drag past the field's edge, scrolling toward it.
    void AutoScroll();
    // The link under device pixels (x, y) of a markup field; false when none.
    bool LinkAt(int32_t x, int32_t y, FieldLink* link);
    // What the context menu may offer: EDIT_ABILITY_ bits.
    uint32_t EditAbilities();
    bool IsWordBreak(int32_t position) const;
    bool Tracking() const { return tracking_; }

    // ----- state read by interaction, drawing and binding -----
    uint32_t Flags() const { return flags_; }
    int32_t CharacterCount() const { return characterCount_; }
    int32_t LineCount() const { return int32_t(lines_.Count()); }
    const TextLine& Line(int32_t i) const { return *lines_[i]; }
    const Rect& LayoutBounds() const { return layout_; }
    const Rect& DefinitionBounds() const { return definitionBounds_; }
    TextFormat& CurrentFormat() { return current_; }
    ParagraphFormat& CurrentParagraph() { return paragraph_; }
    const RunFormatTable& RunFormats() const { return runFormats_; }
    const ParagraphFormatTable& ParagraphFormats() const { return paragraphFormats_; }
    TextPainter& Painter() { return painter_; }
    PainterField& PaintTarget() { return painterField_; }
    FieldHost* Host() const { return host_; }
    const RecordText& InitialText() const { return record_.initialText; }
    const RecordText& VariableName() const { return record_.variableName; }
    // The current format as the definition makes it (markup starts there).
    void ResetCurrentFormat();

private:
    class LayoutScope;

    bool AppendEmptyLine();
    TextLine* NewLine();
    void FreeLine(TextLine* line);
    bool InsertLines(int32_t at, TextLine* const* lines, int32_t n);
    void RemoveLines(int32_t at, int32_t n);
    bool InsertCells(TextLine& line, int32_t column, const CharCell* cells, int32_t n, bool overwrite);
    void RemoveCells(TextLine& line, int32_t at, int32_t n);
    void InvalidateAllMetrics();
    void SyncPainterField();
    int32_t TakeCells(const uint16_t* codes, int32_t n, bool typed, CharCell* out);
    int32_t InsertSegments(const CharCell* cells, int32_t n, bool typed, int32_t* firstLine,
                           int32_t* lastLine);
    int32_t OverwriteSegments(const CharCell* cells, int32_t n, int32_t* lastLine);
    void ReflowRange(int32_t first, int32_t last);
    const ParagraphFormat& ParagraphOf(const CharCell* cells, int32_t count) const;
    bool IsContinuation(int32_t line) const;
    int64_t SequenceX(const CharCell* cells, int32_t count, int32_t column, bool continuation,
                      int64_t* end);
    int32_t FittingCells(const CharCell* cells, int32_t count, bool continuation, int64_t limit);
    bool BreakLines(const CharCell* cells, int32_t count, bool continuation, BlockArray<TextLine*>& out);
    void DrawLine(int32_t line, int32_t y, int32_t position, const LineCol* caretAt, bool caretVisible);
    void DrawPiece(int32_t line, int32_t from, int32_t to, int32_t y, const LineMetricsValues& metrics,
                   bool selected, bool selectionGoesOn);

    // ----- editing helpers -----
    const CharCell* CellAt(int32_t position) const;
    void TypeCode(uint32_t code);
    void MoveCaret(int32_t position, bool extend);
    int32_t WordMoveLeft() const;
    int32_t WordMoveRight() const;
    void ClearSelection();
    void Copy();
    void Paste();
    void PageBy(int32_t direction);
    Point ToLayout(int32_t x, int32_t y) const;

    FieldHost* host_;
    FieldHost inertHost_;
    EditFieldRecord record_;
    Rect definitionBounds_;
    uint32_t flags_ = 0;
    int32_t maxLength_ = 0;
    int32_t anchor_ = 0;
    int32_t caret_ = 0;
    Rect layout_;
    int32_t topLine_ = 0;
    int32_t hScroll_ = 0;
    // Pointer and typing state; times are INT64_MIN until the first one.
    bool tracking_ = false;  // a press on the field drags a selection
    int64_t lastPressMs_ = INT64_MIN;
    Point lastPoint_{INT32_MIN, INT32_MIN};  // layout units
    int32_t pendingLead_ = -1;
    int64_t lastAutoScrollMs_ = INT64_MIN;
    BlockArray<TextLine*> lines_;
    int32_t characterCount_ = 0;
    TextFormat current_;
    ParagraphFormat paragraph_;
    RunFormatTable runFormats_;
    ParagraphFormatTable paragraphFormats_;
    Matrix inverse_;
    PainterField painterField_;
    TextPainter painter_{&painterField_};
};

// Layout runs inside one paint pass of the field's painter; nesting is cheap.
class EditText::LayoutScope {
public:
    explicit LayoutScope(EditText& field) : painter_(field.painter_) {
        field.SyncPainterField();
        painter_.BeginPaint(nullptr);
    }
    LayoutScope(const LayoutScope&) = delete;
    LayoutScope& operator=(const LayoutScope&) = delete;
    ~LayoutScope() { painter_.EndPaint(); }

private:
    TextPainter& painter_;
};

// Code-page bytes to character codes: under a double-byte code page a lead
// byte and the byte after it are one code. Returns the number written (at
// most `length`).
int32_t BytesToCodes(const char* bytes, int32_t length, uint16_t* codes);

}  // namespace qvz

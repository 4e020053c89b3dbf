// EditText drawing: the field matrix and DrawField. Lines are drawn from
// the top visible line down, each cut into pieces at every change of run
// format, at tabs and at the selection's ends, so a piece has one format
// and is either wholly selected or not.
#include "text/edit_text.h"

#include "geom/matrix.h"
#include "geom/rect.h"

namespace qvz {

namespace {

constexpr RGBA OPAQUE_BLACK = 0xFF000000;
constexpr RGBA OPAQUE_WHITE = 0xFFFFFFFF;
// The layout bounds lie this far inside the definition bounds.
constexpr int32_t LAYOUT_INSET = 40;

// Exact comparison, field by field: the smallest change in any of the six values counts as a new
// matrix and costs a full relayout in SetFieldMatrix.
bool SameMatrix(const Matrix& a, const Matrix& b) {
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty;
}

}  // namespace

void EditText::UpdateFieldMatrix() {
    Matrix matrix;
    painterField_.displayed = host_->FieldMatrix(*this, &matrix);
    // While the host does not display the field, the last matrix stays in force together with the
    // layout made under it.
    if (painterField_.displayed) SetFieldMatrix(matrix);
}

// Line metrics, the inverse and the layout bounds all depend on the matrix, so they are renewed
// together here. The metrics are dropped before SetFieldBounds runs, so that it cannot lay out
// with heights measured under the old matrix.
void EditText::SetFieldMatrix(const Matrix& matrix) {
    if (SameMatrix(matrix, painterField_.matrix)) return;
    LayoutScope scope(*this);
    InvalidateAllMetrics();
    painterField_.matrix = matrix;
    painterField_.verticalScale = matrix.d;
    inverse_ = MatrixInvert(matrix);
    Rect rect = definitionBounds_;
    RectInset(rect, LAYOUT_INSET);
    // In device mode the layout lives in transformed units. In outline mode it stays in the
    // definition's units and the matrix is applied later, as DrawLine does for the input method
    // point.
    if (!(flags_ & EDIT_OUTLINES)) rect = MatrixTransformRect(matrix, rect);
    SetFieldBounds(rect);
}

void EditText::DrawField(TextDevice* device) {
    SyncPainterField();
    painter_.BeginPaint(device);
    UpdateFieldMatrix();
    bool outlines = flags_ & EDIT_OUTLINES;
    // Device mode draws nothing under a matrix that is not an upright scale. This exit needs its
    // own EndPaint to balance the BeginPaint above.
    if (!outlines && !MatrixIsUprightScale(painterField_.matrix)) {
        painter_.EndPaint();
        return;
    }
    bool displayed = painterField_.displayed;
    bool caretVisible = displayed && !(flags_ & EDIT_NO_SELECT) && host_->ShowsCaret(*this);
    if (flags_ & EDIT_BORDER) {
        Rect box = outlines ? definitionBounds_ : MatrixTransformRect(painterField_.matrix, definitionBounds_);
        painter_.DrawBox(box.xmin, box.ymin, box.xmax, box.ymax);
    }
    // Outline mode clips only when the field can scroll sideways; device mode clips whenever the
    // field is displayed.
    if (displayed && (!outlines || MaxHScroll() > 0)) {
        painter_.ClipToRect(layout_.xmin, layout_.ymin, layout_.xmax, layout_.ymax);
    }
    LineCol caretAt = PosToLineCol(caret_);
    int64_t y = layout_.ymin;
    int32_t position = LineColToPos(topLine_, 0);
    for (int32_t line = topLine_; line < LineCount(); ++line) {
        // The caret is passed on only when the selection is empty, so a selected range shows its
        // band and no caret.
        DrawLine(line, int32_t(y), position, anchor_ == caret_ ? &caretAt : nullptr, caretVisible);
        y += LineMetrics(line).height;
        // Tested after drawing, so the top line always appears and a line starting exactly at ymax
        // is still drawn. With ymin 0, ymax 50 and heights of 20, lines at 0, 20 and 40 are drawn,
        // then y is 60 and the loop ends.
        if (y > layout_.ymax) break;
        position += lines_[line]->Count();
    }
    painter_.EndPaint();
}

void EditText::DrawLine(int32_t line, int32_t y, int32_t position, const LineCol* caretAt,
                        bool caretVisible) {
    LineMetricsValues metrics = LineMetrics(line);
    const TextLine& l = *lines_[line];
    int32_t n = l.TextCount();
    // Selection ends become columns of this line. For a line starting at position 10 with anchor
    // 12 and caret 15 they are 2 and 5, giving pieces 0-2, 2-5 and 5-n if format and tabs allow.
    // Ends on other lines fall outside 0..n and cut nothing.
    int32_t selectionFrom = (anchor_ < caret_ ? anchor_ : caret_) - position;
    int32_t selectionTo = (anchor_ < caret_ ? caret_ : anchor_) - position;
    bool password = flags_ & EDIT_PASSWORD;
    for (int32_t from = 0; from < n;) {
        int32_t to = from + 1;
        bool tab = !password && l.cells[from].code == TAB_CODE;
        while (!tab && to < n && l.cells[to].format == l.cells[from].format &&
               (password || l.cells[to].code != TAB_CODE) && to != selectionFrom && to != selectionTo) {
            ++to;
        }
        bool selected = from >= selectionFrom && from < selectionTo;
        // A selection end beyond n means the final newline or the following line is selected too,
        // and the band then takes the full line height.
        DrawPiece(line, from, to, y, metrics, selected, selectionTo > n);
        from = to;
    }
    if ((flags_ & EDIT_READ_ONLY) || !caretVisible || !caretAt || caretAt->line != line) return;
    int64_t cx = int64_t(ColumnX(line, caretAt->column, false).x) - hScroll_;
    // A caret scrolled out sideways is held at the nearer layout edge instead of vanishing.
    cx = cx < layout_.xmin ? layout_.xmin : cx > layout_.xmax ? layout_.xmax : cx;
    int32_t bottom = y + metrics.ascent + metrics.descent;
    painter_.DrawLine(int32_t(cx), y, int32_t(cx), bottom, OPAQUE_BLACK, true);
    Point at{int32_t(cx), bottom};
    if (flags_ & EDIT_OUTLINES) at = MatrixTransformPoint(painterField_.matrix, at);
    host_->PlaceInputMethod(at, current_);
}

void EditText::DrawPiece(int32_t line, int32_t from, int32_t to, int32_t y,
                         const LineMetricsValues& metrics, bool selected, bool selectionGoesOn) {
    const TextLine& l = *lines_[line];
    int32_t x0 = ColumnX(line, from, false).x - hScroll_;
    int32_t x1 = ColumnX(line, to, false).x - hScroll_;
    TextFormat& format = runFormats_[l.cells[from].format];
    painter_.SelectFormat(format);
    bool password = flags_ & EDIT_PASSWORD;
    bool text = password || l.cells[from].code != TAB_CODE;
    CharCodes codes = CellCodes(l.cells.Data() + from, to - from, password);
    int32_t baseline = y + metrics.ascent;
    if (selected) {
        int32_t bottom = selectionGoesOn ? y + metrics.height : y + metrics.ascent + metrics.descent;
        // Clipped by hand because the painter's clip is not set in every mode; an empty
        // intersection is not filled.
        Rect band = RectIntersect(Rect{x0, x1, y, bottom}, layout_);
        if (band.xmin < band.xmax && band.ymin < band.ymax) {
            painter_.FillRect(band.xmin, band.ymin, band.xmax, band.ymax, OPAQUE_BLACK);
        }
        if (text) painter_.DrawChars(x0, baseline, codes, OPAQUE_WHITE);
    } else if (text) {
        painter_.DrawChars(x0, baseline, codes, format.color);
    }
    // Outside the text test, so an underlined tab gets its line as well. With ascent 800 and
    // descent 200 the line lies 900 below y.
    if (format.flags & FMT_UNDERLINE) {
        int32_t u = y + metrics.ascent + metrics.descent / 2;
        painter_.DrawLine(x0, u, x1, u, format.color, false);
    }
}

}  // namespace qvz

// EditText layout: column positions, line metrics, word wrap, hit tests and
// the scroll limits. Reflow gathers the paragraph once and cuts it into
// lines front to back, each cut found by measuring growing prefixes, so
// re-breaking costs time in proportion to the paragraph, never its square.
#include "text/edit_text.h"

namespace qvz {

namespace {

// The smallest horizontal scroll step, in layout units.
constexpr int32_t MIN_SCROLL_STEP = 16;

// Positions are summed in 64 bits and narrowed here, so an oversized result sticks at the nearest
// int32 limit instead of wrapping to the other sign.
int32_t ToInt32(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v); }

// Plain division rounds toward zero; this rounds down, so -7 by 4 gives -2 rather than -1. Tab
// stops and scroll steps need that when x is negative. b must not be zero.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

// Outside outline mode a length is multiplied by a 16.16 matrix factor: 40 with a factor of 131072
// gives 80. Just the low 16 bits of the length count, read as signed, and the division drops the
// fraction toward zero.
int32_t EditText::FieldScale(int32_t length, bool vertical) const {
    if (flags_ & EDIT_OUTLINES) return length;
    const Matrix& m = painterField_.matrix;
    int64_t product = int64_t(int16_t(length)) * (vertical ? m.d : m.a);
    return int32_t(product / 65536);
}

// The first cell decides for the whole line or paragraph. With no cells to ask, the field's own
// paragraph_ stands in.
const ParagraphFormat& EditText::ParagraphOf(const CharCell* cells, int32_t count) const {
    return count > 0 ? paragraphFormats_[cells[0].paragraph] : paragraph_;
}

// A line continues the one above when that one has cells but no closing newline; SequenceX then
// leaves out the first-line indent. `line` may equal LineCount(), which asks about a line not yet
// added.
bool EditText::IsContinuation(int32_t line) const {
    if (line <= 0 || line > LineCount()) return false;
    const TextLine& before = *lines_[line - 1];
    return before.Count() > 0 && !before.EndsWithNewline();
}

// Nothing is measured here. The marks make EnsureMetrics and LineMetrics work the values out again
// on next use. Lines cache maxima taken from the run formats, so both levels have to be dropped
// together.
void EditText::InvalidateAllMetrics() {
    for (int32_t i = 0; i < runFormats_.Count(); ++i) runFormats_[i].InvalidateMetrics();
    current_.InvalidateMetrics();
    for (int32_t i = 0; i < LineCount(); ++i) lines_[i]->metricsValid = false;
}

// ====================== columns ======================

// The x of `column` in a line made of `count` cells. With `end` the whole
// line is measured and its end stored; without, measuring stops at the
// column.
int64_t EditText::SequenceX(const CharCell* cells, int32_t count, int32_t column, bool continuation,
                            int64_t* end) {
    // No LayoutScope is opened here, nor in FittingCells and BreakLines; ColumnX and Reflow hold
    // one around their calls. The x returned is before alignment and horizontal scroll.
    const ParagraphFormat& paragraph = ParagraphOf(cells, count);
    int32_t textCount = count > 0 && IsNewlineCode(cells[count - 1].code) ? count - 1 : count;
    int64_t indent = continuation ? 0 : FieldScale(paragraph.indent, false);
    int64_t left = int64_t(layout_.xmin) + FieldScale(paragraph.leftMargin, false) + indent;
    if (left > layout_.xmax) left = layout_.xmax;
    painter_.EnsureMetrics(current_);
    // Tab stops lie four average widths of the current format apart, whatever format the tab cell
    // itself has.
    int64_t tab = 4 * int64_t(current_.averageWidth);
    bool password = flags_ & EDIT_PASSWORD;
    auto measure = [&](int32_t from, int32_t n) -> int64_t {
        return painter_.MeasureChars(CellCodes(cells + from, n, password));
    };
    int64_t x = left;
    bool found = false;
    int64_t columnX = 0;
    for (int32_t i = 0; i < textCount;) {
        if (!password && cells[i].code == TAB_CODE) {
            if (i == column) found = true, columnX = x;
            // Goes to the next multiple of `tab` strictly right of x, counted from layout x 0 and
            // not from the margin. With tab 40, x 45 gives 40 * floor(85 / 40) = 80, and x 80
            // gives 120. A tab distance of zero leaves x where it is.
            if (tab > 0) x = tab * FloorDiv(x + tab, tab);
            ++i;
        } else {
            int32_t runEnd = i;
            uint16_t format = cells[i].format;
            // Without `end`, a run need not be followed past the column.
            int32_t stop = end || column >= textCount ? textCount : column + 1;
            // A run ends at a change of format, and at a tab unless this is a password field,
            // where tabs are measured like other cells. The cell at i passes its own test, so each
            // round moves forward.
            while (runEnd < stop && cells[runEnd].format == format &&
                   (password || cells[runEnd].code != TAB_CODE)) {
                ++runEnd;
            }
            painter_.SelectFormat(runFormats_[format]);
            if (!found && column >= i && column < runEnd) {
                found = true;
                // The column is measured as a prefix from the start of its run, not by adding up
                // single cells.
                columnX = x + measure(i, column - i);
            }
            if (found && !end) return columnX;
            x += measure(i, runEnd - i);
            i = runEnd;
        }
        if (found && !end) return columnX;
    }
    if (end) *end = x;
    // A column at or past the text's end, such as that of the closing newline, was not met in the
    // loop and gets the end x.
    return found ? columnX : x;
}

// Works in unscrolled layout units, so callers apply hScroll_ themselves. A line outside the field
// gives xmin for both values.
ColumnPosition EditText::ColumnX(int32_t line, int32_t column, bool withoutAlignment) {
    if (line < 0 || line >= LineCount()) return {layout_.xmin, layout_.xmin};
    LayoutScope scope(*this);
    const TextLine& l = *lines_[line];
    int64_t end = 0;
    int64_t x = SequenceX(l.cells.Data(), l.Count(), column, IsContinuation(line), &end);
    if (!withoutAlignment) {
        const ParagraphFormat& paragraph = ParagraphOf(l.cells.Data(), l.Count());
        int64_t right = int64_t(layout_.xmax) - FieldScale(paragraph.rightMargin, false);
        // With right at 200 and end at 140, alignment 1 shifts by 59 and alignment 2 by 30. A line
        // too wide for its room has a negative shift, which is ignored, so it keeps its left edge.
        int64_t shift = paragraph.alignment == 1   ? right - end - 1
                        : paragraph.alignment == 2 ? (right - end) >> 1
                                                   : 0;
        if (shift > 0) x += shift, end += shift;
    }
    return {ToInt32(x), ToInt32(end)};
}

// Binary search for the first column whose x is at or past the given x; it relies on x not falling
// as columns rise. With columns at 0, 10, 20 and 30, x 15 gives column 2. If all of them lie left
// of x, the result is Count().
int32_t EditText::ColumnAt(int32_t line, int32_t x, bool withoutAlignment) {
    if (line < 0 || line >= LineCount()) return 0;
    int32_t lo = 0, hi = lines_[line]->Count() - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        int32_t at = ColumnX(line, mid, withoutAlignment).x;
        if (at == x) return mid;
        if (at < x) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

// ====================== metrics ======================

LineMetricsValues EditText::LineMetrics(int32_t line) {
    LayoutScope scope(*this);
    painter_.EnsureMetrics(current_);
    if (line < 0 || line >= LineCount()) {
        int32_t leading = FieldScale(paragraph_.leading, true);
        return {current_.ascent, current_.descent, leading,
                current_.ascent + leading + current_.descent};
    }
    TextLine& l = *lines_[line];
    if (!l.metricsValid) {
        l.leading = FieldScale(ParagraphOf(l.cells.Data(), l.Count()).leading, true);
        // An empty line takes its height from the current format. A line with cells starts at
        // zero, so that its own formats alone set the maxima, the newline's cell included.
        l.ascent = l.Count() ? 0 : current_.ascent;
        l.descent = l.Count() ? 0 : current_.descent;
        for (int32_t i = 0; i < l.Count(); ++i) {
            if (i > 0 && l.cells[i].format == l.cells[i - 1].format) continue;
            TextFormat& format = runFormats_[l.cells[i].format];
            painter_.EnsureMetrics(format);
            if (format.ascent > l.ascent) l.ascent = format.ascent;
            if (format.descent > l.descent) l.descent = format.descent;
        }
        l.height = l.ascent + l.leading + l.descent;
        l.metricsValid = true;
    }
    return {l.ascent, l.descent, l.leading, l.height};
}

// ====================== word wrap ======================

// The smallest column up to the line's end whose x reaches `limit`, or -1
// when the whole line stays short of it. Prefixes of doubling length are
// measured first, then the last step is halved, so the cost is in
// proportion to the columns that fit.
int32_t EditText::FittingCells(const CharCell* cells, int32_t count, bool continuation,
                               int64_t limit) {
    int32_t textCount = count > 0 && IsNewlineCode(cells[count - 1].code) ? count - 1 : count;
    auto reaches = [&](int32_t column) {
        return SequenceX(cells, count, column, continuation, nullptr) >= limit;
    };
    // If the left edge is already at the limit, nothing fits. BreakLines tells this 0 apart from
    // -1, where everything fits.
    if (reaches(0)) return 0;
    int32_t lo = 0, hi = 0;
    for (int64_t probe = 1;; probe *= 2) {
        auto column = int32_t(probe < textCount ? probe : textCount);
        if (reaches(column)) {
            hi = column;
            break;
        }
        if (column == textCount) return -1;
        lo = column;
    }
    // Here lo stays short of the limit and hi reaches it. If column 11 is the first to reach, the
    // probes 1, 2, 4 and 8 fall short and 16 reaches; then 12, 10 and 11 are tried and hi ends at
    // 11.
    while (hi - lo > 1) {
        int32_t mid = lo + (hi - lo) / 2;
        (reaches(mid) ? hi : lo) = mid;
    }
    return hi;
}

// Cuts one paragraph's cells into new lines as word wrap breaks them.
bool EditText::BreakLines(const CharCell* cells, int32_t count, bool continuation,
                          BlockArray<TextLine*>& out) {
    bool wrap = flags_ & EDIT_WORD_WRAP;
    if (count == 0) {
        // An empty paragraph is one empty line.
        TextLine* empty = NewLine();
        if (empty && out.Push(empty)) return true;
        FreeLine(empty);
        return false;
    }
    for (int32_t offset = 0; offset < count;) {
        const CharCell* line = cells + offset;
        int32_t remaining = count - offset;
        int32_t cut = remaining;
        if (wrap) {
            const ParagraphFormat& paragraph = ParagraphOf(line, remaining);
            int64_t limit = int64_t(layout_.xmax) - FieldScale(paragraph.rightMargin, false);
            if (limit < layout_.xmin) limit = layout_.xmin;
            int32_t reaching = FittingCells(line, remaining, continuation, limit);
            // The first `fit` cells stay short of the limit.
            int32_t fit = reaching < 0 ? remaining : reaching - 1;
            // With fewer than two fitting cells, cut keeps all the remaining cells on one line.
            // Otherwise cut is at least 2, so offset advances in every round and the loop ends.
            if (reaching >= 0 && fit >= 2) {
                cut = fit;
                // Looks back from the widest fit for an allowed break. If fit is 12 and 10 is the
                // nearest allowed place, the line gets 10 cells; if none is found down to 2, it is
                // cut at 12 in mid-word.
                for (int32_t k = fit; k >= 2; --k) {
                    uint32_t next = k == remaining ? 0 : line[k].code;
                    bool shiftJis = runFormats_[line[k - 1].format].flags & FMT_SHIFT_JIS;
                    if (BreakAllowed(line[k - 1].code, next, shiftJis)) {
                        cut = k;
                        break;
                    }
                }
            }
        }
        TextLine* made = NewLine();
        if (!made || !out.Push(made) || !made->cells.Insert(0, line, size_t(cut))) {
            // A line already pushed belongs to `out` and is freed by the caller, so it is freed
            // here just when the push did not happen.
            if (made && (out.Empty() || out.Back() != made)) FreeLine(made);
            return false;
        }
        offset += cut;
        continuation = true;
    }
    return true;
}

// Returns the index of the paragraph's last line, so that ReflowRange can go on right after it. If
// memory runs out before the swap, the old lines stay as they were and `start` comes back.
int32_t EditText::Reflow(int32_t start) {
    if (start < 0 || start >= LineCount()) return start;
    LayoutScope scope(*this);
    TextLine& first = *lines_[start];
    bool inner = false;
    for (int32_t i = 0; i + 1 < first.Count(); ++i) inner = inner || IsNewlineCode(first.cells[i].code);
    bool last = start == LineCount() - 1;
    // A line that is a whole paragraph tail by itself and still fits needs no rebuilding. One
    // without a newline that is not the last must be joined with the lines below, since their
    // words may now move up.
    if (!inner && (first.EndsWithNewline() || last)) {
        bool fits = true;
        if ((flags_ & EDIT_WORD_WRAP) && first.Count() > 0) {
            const ParagraphFormat& paragraph = ParagraphOf(first.cells.Data(), first.Count());
            int64_t limit = int64_t(layout_.xmax) - FieldScale(paragraph.rightMargin, false);
            if (limit < layout_.xmin) limit = layout_.xmin;
            // The strict comparison mirrors the `>=` in FittingCells, so this shortcut and
            // BreakLines agree on what fits.
            fits = SequenceX(first.cells.Data(), first.Count(), first.TextCount(), IsContinuation(start),
                             nullptr) < limit;
        }
        if (fits) {
            // Text that ends in a newline is followed by an empty last line; this and the end of
            // the function keep that rule.
            if (last && first.EndsWithNewline()) AppendEmptyLine();
            return start;
        }
    }
    // The paragraph from `start` through its first newline, in one run.
    BlockArray<CharCell> paragraph;
    int32_t end = start, rest = 0;
    for (; end < LineCount(); ++end) {
        const TextLine& l = *lines_[end];
        int32_t take = 0;
        while (take < l.Count() && !IsNewlineCode(l.cells[take].code)) ++take;
        bool newline = take < l.Count();
        take += newline ? 1 : 0;
        if (!paragraph.Insert(paragraph.Count(), l.cells.Data(), size_t(take))) return start;
        if (newline) {
            rest = l.Count() - take;
            break;
        }
    }
    // No newline was found, so the loop ran past the last line; `end` must again name the last
    // line to replace.
    if (end == LineCount()) --end;
    BlockArray<TextLine*> made;
    bool ok = BreakLines(paragraph.Data(), int32_t(paragraph.Count()), IsContinuation(start), made);
    TextLine* restLine = nullptr;
    // Cells behind the newline belong to the next paragraph. They get a line of their own,
    // unwrapped, which ReflowRange reaches with its next call.
    if (ok && rest > 0) {
        const TextLine& l = *lines_[end];
        restLine = NewLine();
        ok = restLine && restLine->cells.Insert(0, l.cells.Data() + l.Count() - rest, size_t(rest)) &&
             made.Push(restLine);
        if (!ok) FreeLine(restLine);
    }
    // Room for the new lines first, so that inserting them cannot fail.
    if (!ok || made.Empty() || !lines_.Reserve(lines_.Count() + made.Count())) {
        for (TextLine* line : made) FreeLine(line);
        return start;
    }
    auto madeCount = int32_t(made.Count());
    RemoveLines(start, end - start + 1);
    InsertLines(start, made.Data(), madeCount);
    for (TextLine* line : made) characterCount_ += line->Count();
    int32_t paragraphEnd = start + madeCount - (rest > 0 ? 2 : 1);
    if (paragraphEnd == LineCount() - 1 && lines_[paragraphEnd]->EndsWithNewline()) AppendEmptyLine();
    return paragraphEnd;
}

void EditText::ReflowRange(int32_t first, int32_t last) {
    int32_t fromEnd = LineCount() - 1 - last;
    for (int32_t j = first; j < LineCount() && j <= LineCount() - 1 - fromEnd;) {
        j = Reflow(j) + 1;
    }
    // The line above may take in words from the changed text. It comes last, because reflowing it
    // earlier could shift the line indexes the loop uses.
    if (first > 0) Reflow(first - 1);
}

// ====================== hit tests and scrolling ======================

LineCol EditText::HitTest(int32_t x, int32_t y) {
    if (LineCount() == 0) return {0, 0};
    LayoutScope scope(*this);
    x = ClampInt32(x, layout_.xmin, layout_.xmax);
    y = ClampInt32(y, layout_.ymin, layout_.ymax);
    int32_t line = ClampInt32(topLine_, 0, LineCount() - 1);
    int64_t top = layout_.ymin;
    for (;;) {
        int64_t height = LineMetrics(line).height;
        bool inside = y >= top && y < top + height;
        // Besides a hit, the walk stops at the last line or when the next one would start at or
        // below the field's bottom, so a point under the text picks the lowest line reached.
        if (inside || line == LineCount() - 1 || top + height >= layout_.ymax) break;
        top += height;
        ++line;
    }
    int32_t column = ColumnAt(line, ToInt32(int64_t(x) + hScroll_), false);
    if (column > 0 && column < lines_[line]->Count()) {
        // ColumnAt gives the column at or right of the point; the left neighbour wins when the
        // point is before the middle. Between columns at 10 and 20, x 13 picks the left one and x
        // 15 the right.
        int64_t middle = (int64_t(ColumnX(line, column - 1, false).x) + ColumnX(line, column, false).x) / 2;
        if (x < middle - hScroll_) --column;
    }
    return {line, column};
}

int32_t EditText::MaxScroll() {
    if (LineCount() == 0) return 0;
    LayoutScope scope(*this);
    int32_t i = LineCount();
    if ((flags_ & EDIT_READ_ONLY) && lines_[i - 1]->Count() == 0) --i;
    int64_t sum = 0, room = int64_t(layout_.ymax) - layout_.ymin;
    for (; i > 0; --i) {
        LineMetricsValues m = LineMetrics(i - 1);
        // Going up from the last line, a line counts if its ascent still fits. With room 100,
        // height 30 and ascent 24, three lines fit and the fourth would need 114, so ten lines
        // give a top line of 7.
        if (room < sum + m.ascent) break;
        sum += m.height;
    }
    return i < LineCount() - 1 ? i : LineCount() - 1;
}

int32_t EditText::VisibleLineCount() {
    LayoutScope scope(*this);
    int32_t count = 0;
    int64_t top = layout_.ymin;
    for (int32_t j = topLine_; j < LineCount(); ++j) {
        LineMetricsValues m = LineMetrics(j);
        if (top + m.height > layout_.ymax) {
            if (layout_.ymax >= top + m.ascent) ++count;
            break;
        }
        ++count;
        top += m.height;
    }
    // At least 1, even if the top line is too tall, so ScrollIntoView can put the caret's line at
    // the top.
    return count > 1 ? count : 1;
}

int32_t EditText::MaxHScroll() {
    if (flags_ & (EDIT_NO_SELECT | EDIT_WORD_WRAP)) return 0;
    LayoutScope scope(*this);
    int64_t widest = 0;
    for (int32_t j = 0; j < LineCount(); ++j) {
        ColumnPosition start = ColumnX(j, 0, false);
        if (int64_t(start.end) - start.x > widest) widest = int64_t(start.end) - start.x;
    }
    int64_t room = int64_t(layout_.xmax) - layout_.xmin;
    // An editable field can scroll a little past its widest line. With room 200 and widest 260,
    // the limit is 110, against 60 when read-only.
    if (!(flags_ & EDIT_READ_ONLY)) widest += room / 4 > MIN_SCROLL_STEP ? room / 4 : MIN_SCROLL_STEP;
    return widest > room ? ToInt32(widest - room) : 0;
}

void EditText::ScrollIntoView() {
    LineCol at = PosToLineCol(caret_);
    if (at.line >= LineCount()) return;
    LayoutScope scope(*this);
    if (at.line < topLine_) {
        topLine_ = at.line;
    } else {
        int32_t visible = VisibleLineCount();
        if (at.line - topLine_ >= visible) {
            int32_t wanted = at.line - visible + 1;
            int32_t most = MaxScroll();
            topLine_ = wanted < most ? (wanted > 0 ? wanted : 0) : (most > 0 ? most : 0);
        }
    }
    if (flags_ & EDIT_WORD_WRAP) return;
    int64_t room = int64_t(layout_.xmax) - layout_.xmin;
    int64_t step = room / 4 > MIN_SCROLL_STEP ? room / 4 : MIN_SCROLL_STEP;
    int64_t cx = int64_t(ColumnX(at.line, at.column, false).x) - hScroll_;
    int64_t scroll = hScroll_;
    if (cx >= int64_t(layout_.xmax) - 4) {
        // Scrolls by whole steps, not by the exact overshoot. With xmax 200 and step 50, cx 210
        // gives floor(63 / 50) = 1 step, which brings the caret to 160.
        scroll += step * FloorDiv(step + cx - layout_.xmax + 3, step);
    } else if (cx < layout_.xmin) {
        scroll -= step * FloorDiv(layout_.xmin + step - cx - 1, step);
    }
    hScroll_ = ClampInt32(ToInt32(scroll), 0, MaxHScroll());
}

void EditText::SetFieldBounds(const Rect& rect) {
    if (rect.xmin == layout_.xmin && rect.xmax == layout_.xmax && rect.ymin == layout_.ymin &&
        rect.ymax == layout_.ymax) {
        return;
    }
    LayoutScope scope(*this);
    // The order matters: wrapping reads layout_, so the new bounds go in first, and both scroll
    // limits depend on the reflowed lines, so the clamps come last.
    layout_ = rect;
    InvalidateAllMetrics();
    ReflowRange(0, LineCount() - 1);
    topLine_ = ClampInt32(topLine_, 0, MaxScroll());
    hScroll_ = ClampInt32(hScroll_, 0, MaxHScroll());
}

}  // namespace qvz

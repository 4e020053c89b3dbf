// MouseEvent, AutoScroll and LinkAt: the pointer places the caret, drags a
// selection (scrolling while it is held outside the field), selects a word
// on a double click and finds links in markup fields. The last pointer point
// is kept in layout units, so the auto-scroll repeat uses it as it stands.
#include <algorithm>
#include <climits>

#include "geom/matrix.h"
#include "geom/rect.h"
#include "text/edit_text.h"

namespace qvz {

namespace {

int32_t Saturate(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v); }

}  // namespace

// Device pixels to layout units: outline fields lay out in their own units
// and reach them through the inverse of their matrix.
Point EditText::ToLayout(int32_t x, int32_t y) const {
    if (!(flags_ & EDIT_OUTLINES)) return {x, y};
    int64_t scale = host_->PointScale();
    return MatrixTransformPoint(inverse_, {Saturate(x * scale), Saturate(y * scale)});
}

void EditText::MouseEvent(int32_t x, int32_t y, int32_t kind) {
    if (kind == POINTER_MOVED) return;
    bool pressed = kind != POINTER_RELEASED;
    FieldLink link;
    if (kind == POINTER_RELEASED && LinkAt(x, y, &link)) host_->FollowLink(*this, link.address, link.target);
    if (flags_ & EDIT_NO_SELECT) return;
    Point p = kind == POINTER_REPEAT ? Point{x, y} : ToLayout(x, y);
    if (pressed && kind != POINTER_REPEAT) {
        int64_t now = host_->NowMs();
        bool twice = painterField_.displayed && lastPressMs_ != INT64_MIN && p.x == lastPoint_.x &&
                     p.y == lastPoint_.y && now - lastPressMs_ < DOUBLE_CLICK_MS;
        lastPressMs_ = now;
        if (twice) {
            int32_t end = caret_, start = caret_;
            while (end < characterCount_ && !IsWordBreak(end)) ++end;
            while (start > 0 && !IsWordBreak(start - 1)) --start;
            tracking_ = false;
            SetSelection(start, end, false);
            return;
        }
    }
    lastPoint_ = p;
    LineCol at = HitTest(p.x, p.y);
    int32_t position = LineColToPos(at.line, at.column);
    int32_t anchor = anchor_;
    if (!tracking_) {
        // A release that ends no drag of this field (the one after a double
        // click) leaves the selection alone.
        if (!pressed) return;
        tracking_ = true;
        if (!host_->ShiftHeld()) anchor = position;
    } else if (!pressed) {
        tracking_ = false;
    }
    SetSelection(anchor, position, false);
}

void EditText::AutoScroll() {
    if ((flags_ & EDIT_NO_SELECT) || !tracking_ || RectContainsPoint(layout_, lastPoint_)) return;
    int64_t now = host_->NowMs();
    if (lastAutoScrollMs_ != INT64_MIN && now - lastAutoScrollMs_ < AUTO_SCROLL_MS) return;
    lastAutoScrollMs_ = now;
    LayoutScope scope(*this);
    bool scrolled = false;
    if (lastPoint_.y < layout_.ymin && caret_ > 0 && topLine_ > 0) {
        --topLine_;
        scrolled = true;
    } else if (lastPoint_.y > layout_.ymax && caret_ < characterCount_ && topLine_ < MaxScroll()) {
        ++topLine_;
        scrolled = true;
    }
    if (!(flags_ & EDIT_WORD_WRAP)) {
        int64_t step = std::max<int64_t>(16, (int64_t(layout_.xmax) - layout_.xmin) / 4);
        LineCol at = PosToLineCol(caret_);
        int32_t lineEnd = at.line < LineCount() ? lines_[at.line]->TextCount() : 0;
        int64_t most = MaxHScroll();
        if (lastPoint_.x > layout_.xmax && at.column < lineEnd) {
            ColumnPosition start = ColumnX(at.line, 0, false);
            int64_t room = int64_t(start.end) - start.x - step;
            hScroll_ = Saturate(std::max<int64_t>(0, std::min({most, hScroll_ + step, room})));
            scrolled = true;
        } else if (lastPoint_.x < layout_.xmin && at.column > 0) {
            hScroll_ = Saturate(std::max<int64_t>(0, std::min(most, hScroll_ - step)));
            scrolled = true;
        }
    }
    if (scrolled) MouseEvent(lastPoint_.x, lastPoint_.y, POINTER_REPEAT);
}

bool EditText::LinkAt(int32_t x, int32_t y, FieldLink* link) {
    if (!(flags_ & EDIT_HTML)) return false;
    Point p = ToLayout(x, y);
    if (!RectContainsPoint(layout_, p)) return false;
    LineCol at = HitTest(p.x, p.y);
    const CharCell* cell = CellAt(LineColToPos(at.line, at.column));
    if (!cell) return false;
    const TextFormat& format = runFormats_[cell->format];
    if (!format.url[0]) return false;
    link->address = format.url;
    link->target = format.target[0] ? format.target : nullptr;
    return true;
}

}  // namespace qvz

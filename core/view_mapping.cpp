// View matrix computation for the scale modes and alignments, dirty
// rectangle bookkeeping with merging, and the disjoint split before a redraw.
#include "core/view_mapping.h"

#include <algorithm>

#include "geom/fixed.h"
#include "geom/rect.h"

namespace qvz {

// Keeps a short list of device rectangles to redraw and computes the matrix that maps movie space
// onto the device. AddDirty grows, clips and stores a rectangle and offers the list to MergeOnce;
// PrepareForRedraw merges what pays and splits overlaps, and Clear starts the next round. SetView
// chooses factor, scale and offset and, like SetBitmapSize, refreshes deviceRect through
// UpdateDeviceRect. Both halves work in sub-pixels, and AddDirty gets the device rectangle and
// factor as arguments, so it depends on no mapping object.
int64_t DirtyArea(const Rect& r) {
    if (r.IsEmpty()) return 0;
    return (int64_t(r.xmax) - r.xmin) * (int64_t(r.ymax) - r.ymin);
}

void DirtyList::AddDirty(Rect r, const Rect& deviceRect, int factor) {
    if (r.IsEmpty()) return;
    // Two whole pixels at any quality: with factor 4 this is 8 sub-pixels.
    int64_t grow = 2 * int64_t(factor);
    // The sums are taken in 64 bits and clamped, so a rectangle near the coordinate limits cannot
    // wrap round when grown.
    auto clampGrow = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX)); };
    r = {clampGrow(r.xmin - grow), clampGrow(r.xmax + grow), clampGrow(r.ymin - grow),
         clampGrow(r.ymax + grow)};
    if (!RectsOverlap(r, deviceRect)) return;
    r = RectIntersect(r, deviceRect);
    if (r.IsEmpty()) return;
    dirtyRects[dirtyCount] = r;
    dirtyAreas[dirtyCount] = DirtyArea(r);
    dirtyBounds = RectUnion(dirtyBounds, r);
    dirtyCount++;
    // Filling the last slot forces a merge, which brings the count from 4 to 3. Without it the
    // next addition would write past the arrays.
    MergeOnce(dirtyCount == MAX_DIRTY_RECTS);
}

bool DirtyList::MergeOnce(bool forced) {
    if (dirtyCount < 2) return false;
    int bestI = -1, bestJ = -1;
    int64_t bestCost = 0;
    for (int i = 0; i < dirtyCount; i++) {
        for (int j = i + 1; j < dirtyCount; j++) {
            // Negative when the overlap outweighs the gaps. Two 10 x 10 squares shifted by 5 in x
            // have a union of 150, so the cost is -50 and they merge; side by side the cost is 0
            // and they merge only when forced.
            int64_t cost = DirtyArea(RectUnion(dirtyRects[i], dirtyRects[j])) - dirtyAreas[i] -
                           dirtyAreas[j];
            if (bestI < 0 || cost < bestCost) {
                bestI = i, bestJ = j;
                bestCost = cost;
            }
        }
    }
    if (!forced && bestCost >= 0) return false;
    // bestI is below bestJ, so closing the gap at bestJ does not move the merged entry.
    dirtyRects[bestI] = RectUnion(dirtyRects[bestI], dirtyRects[bestJ]);
    dirtyAreas[bestI] = DirtyArea(dirtyRects[bestI]);
    for (int k = bestJ; k + 1 < dirtyCount; k++) {
        dirtyRects[k] = dirtyRects[k + 1];
        dirtyAreas[k] = dirtyAreas[k + 1];
    }
    dirtyCount--;
    return true;
}

static bool OverlapStrictly(const Rect& a, const Rect& b) {
    // Rectangles that share just an edge do not overlap here.
    return a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
}

// Splits an overlapping pair into two rectangles that still cover both: the
// top part comes from the rectangle with the higher top, the bottom part from
// the one with the lower bottom, and the middle band spans both x ranges over
// the overlap. The middle band joins whichever neighbour it wastes least with.
static void MakePairDisjoint(Rect& first, Rect& second) {
    const Rect& upper = first.ymin <= second.ymin ? first : second;
    const Rect& lower = first.ymax >= second.ymax ? first : second;
    const Rect& otherThanUpper = &upper == &first ? second : first;
    const Rect& otherThanLower = &lower == &first ? second : first;
    // These three are copies, so writing to first and second below cannot disturb them. For
    // {0,10,0,10} and {5,15,5,15} (x range, then y range) the top is {0,10,0,5}, the middle
    // {0,15,5,10} and the bottom {5,15,10,15}.
    Rect top{upper.xmin, upper.xmax, upper.ymin, otherThanUpper.ymin};
    Rect bottom{lower.xmin, lower.xmax, otherThanLower.ymax, lower.ymax};
    Rect middle{std::min(first.xmin, second.xmin), std::max(first.xmax, second.xmax), top.ymax,
                bottom.ymin};
    // Zero or below; the value nearer zero wastes less. In the example both are 50 + 75 - 150 =
    // -25, and a tie joins the middle to the bottom.
    int64_t topWaste = DirtyArea(top) + DirtyArea(middle) - DirtyArea(RectUnion(top, middle));
    int64_t bottomWaste =
        DirtyArea(bottom) + DirtyArea(middle) - DirtyArea(RectUnion(middle, bottom));
    if (topWaste > bottomWaste) {
        first = RectUnion(top, middle);
        second = bottom;
    } else {
        first = top;
        second = RectUnion(middle, bottom);
    }
}

void DirtyList::PrepareForRedraw() {
    // Each merge removes an entry, so this ends.
    while (MergeOnce(false)) {
    }
    for (int i = 0; i < dirtyCount; i++)
        for (int j = i + 1; j < dirtyCount; j++)
            if (OverlapStrictly(dirtyRects[i], dirtyRects[j]))
                MakePairDisjoint(dirtyRects[i], dirtyRects[j]);
    // Drop the slivers the split may leave with no area.
    int kept = 0;
    for (int i = 0; i < dirtyCount; i++) {
        if (DirtyArea(dirtyRects[i]) <= 0) continue;
        dirtyRects[kept] = dirtyRects[i];
        // The split changed rectangles without their areas, so the area is computed anew. kept
        // never passes i, so compacting in place is sound.
        dirtyAreas[kept] = DirtyArea(dirtyRects[i]);
        kept++;
    }
    dirtyCount = kept;
}

void DirtyList::Clear() {
    dirtyCount = 0;
    // AddDirty unions into the bounds, so they must start empty.
    RectSetEmpty(dirtyBounds);
}

// Finds the offset that puts one view point on its device point: the low edge, the high edge or
// the centre. The low edge wins if both flags are set. Centring view 0..200 in device 0..400 at
// scale 1 gives 200 - 100 = 100.
static int32_t AnchorOffset(int32_t deviceMin, int32_t deviceMax, int32_t viewMin, int32_t viewMax,
                            bool alignMin, bool alignMax, Fixed scale) {
    int32_t device, view;
    if (alignMin) {
        device = deviceMin, view = viewMin;
    } else if (alignMax) {
        device = deviceMax, view = viewMax;
    } else {
        device = int32_t((int64_t(deviceMin) + deviceMax) >> 1);
        view = int32_t((int64_t(viewMin) + viewMax) >> 1);
    }
    // Unsigned subtraction wraps where a signed one would be undefined on overflow.
    return int32_t(uint32_t(device) - uint32_t(FixedMul(scale, view)));
}

bool ViewMapping::SetView(const Rect& viewRect, const Rect& clientRect, int quality, int scaleMode) {
    int f = 1 << std::clamp<int>(quality, QUALITY_LOW, QUALITY_HIGH);
    // A reversed range counts as 0, which atLeast16 then raises to 16, so the divisions below
    // never see a zero.
    auto span = [](int32_t lo, int32_t hi) { return std::clamp<int64_t>(int64_t(hi) - lo, 0, INT32_MAX); };
    int64_t clientW = f * span(clientRect.xmin, clientRect.xmax);
    int64_t clientH = f * span(clientRect.ymin, clientRect.ymax);
    int64_t viewW = span(viewRect.xmin, viewRect.xmax);
    int64_t viewH = span(viewRect.ymin, viewRect.ymax);
    auto atLeast16 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, 16, INT32_MAX)); };
    Fixed sx = FixedDiv(atLeast16(clientW), atLeast16(viewW));
    Fixed sy = FixedDiv(atLeast16(clientH), atLeast16(viewH));
    switch (scaleMode & SCALE_MODE_MASK) {
        // The smaller scale fits both axes, the larger covers both. A 400 x 300 client over an
        // 8000 x 4000 view gives 0.05 and 0.075 at factor 1, so 0.05 is used here.
        case SCALE_SHOW_ALL: sx = sy = std::min(sx, sy); break;
        case SCALE_NO_BORDER: sx = sy = std::max(sx, sy); break;
        // 20 twips make a pixel; at factor 4 the scale is 262144 / 20, truncated to 13107.
        case SCALE_NO_SCALE: sx = sy = Fixed(int64_t(f) * 65536 / 20); break;
        default: break;
    }
    auto scaled = [f](int32_t v) { return int32_t(std::clamp<int64_t>(int64_t(v) * f, INT32_MIN, INT32_MAX)); };
    int32_t tx = AnchorOffset(scaled(clientRect.xmin), scaled(clientRect.xmax), viewRect.xmin,
                              viewRect.xmax, scaleMode & ALIGN_LEFT, scaleMode & ALIGN_RIGHT, sx);
    int32_t ty = AnchorOffset(scaled(clientRect.ymin), scaled(clientRect.ymax), viewRect.ymin,
                              viewRect.ymax, scaleMode & ALIGN_TOP, scaleMode & ALIGN_BOTTOM, sy);
    bool smooth = f != 1 && !suppressSmoothing;
    Matrix m{sx, 0, 0, sy, tx, ty};
    if (m == viewMatrix && f == factor && smooth == smoothing) return false;
    viewMatrix = m;
    factor = f;
    smoothing = smooth;
    // Must follow the new factor, since the device size is the bitmap size times it.
    UpdateDeviceRect();
    return true;
}

void ViewMapping::SetBitmapSize(int32_t width, int32_t height) {
    bitmapWidth = std::max(width, 0);
    bitmapHeight = std::max(height, 0);
    UpdateDeviceRect();
}

void ViewMapping::UpdateDeviceRect() {
    // Until a bitmap size is set, the default stands in. A 640 pixel width at factor 4 becomes
    // 2560.
    int64_t w = bitmapWidth > 0 ? bitmapWidth : DEFAULT_DEVICE_PIXELS;
    int64_t h = bitmapHeight > 0 ? bitmapHeight : DEFAULT_DEVICE_PIXELS;
    deviceRect = {0, int32_t(std::min<int64_t>(w * factor, INT32_MAX)), 0,
                  int32_t(std::min<int64_t>(h * factor, INT32_MAX))};
}

Rect ViewMapping::DeviceToPixels(const Rect& r) const {
    if (r.IsEmpty()) return r;
    // Integer division truncates: at factor 4 an edge at 10 becomes 2.
    return {r.xmin / factor, r.xmax / factor, r.ymin / factor, r.ymax / factor};
}

Point ViewMapping::PixelsToDevice(Point p) const {
    auto scaled = [this](int32_t v) { return int32_t(std::clamp<int64_t>(int64_t(v) * factor, INT32_MIN, INT32_MAX)); };
    return {scaled(p.x), scaled(p.y)};
}

}  // namespace qvz

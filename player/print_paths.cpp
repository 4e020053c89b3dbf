// Path output of one instance: fills in style order, each fill's outline
// traced figure by figure along edges that share end points, then filled,
// stroked, made part of the clip or painted through a small rendered bitmap
// clipped to it. Invariant: an edge's fill 0 is cleared once that side has
// been traced, so every side is emitted once.
#include "player/print_paths.h"

#include <algorithm>
#include <new>

#include "geom/pool.h"
#include "geom/rect.h"
#include "player/render_update.h"
#include "render/curve_segment.h"
#include "render/device_bitmap.h"
#include "render/rasterizer.h"
#include "render/render_pools.h"
#include "render/shape_parser.h"

namespace qvz {

namespace {

// The largest sub-bitmap, as for a bitmap page: below 8 MB of 24-bit pixels.
constexpr int64_t MAX_PRINT_BITMAP_BYTES = 0x800000;

// Packs x into the high half and y into the low half. The casts through uint32_t stop a negative y
// from spreading its sign bits over x: (1, -1) becomes 0x00000001FFFFFFFF. The order only serves
// to bring equal points together.
uint64_t KeyOf(Point p) { return uint64_t(uint32_t(p.x)) << 32 | uint32_t(p.y); }
bool Same(Point a, Point b) { return a.x == b.x && a.y == b.y; }
bool Holds(const PathEdge& e, const FillStyle* fill) { return e.fill0 == fill || e.fill1 == fill; }

// Ties go by edge index, so edges sharing a point are tried in drawing order.
bool EndPointBefore(const auto& a, const auto& b) { return a.key != b.key ? a.key < b.key : a.edge < b.edge; }

void AddToBounds(Rect& r, const PathEdge& e) {
    RectAddPoint(r, e.start);
    // A curve stays within the triangle of its three points, so including the control point covers
    // it, though the box may be larger than needed.
    RectAddPoint(r, e.control);
    RectAddPoint(r, e.end);
}

}  // namespace

// Divides the alpha back out of each channel and returns an opaque colour: red 64 at alpha 128
// gives 64 * 255 / 128 = 127. The cap matters for a channel larger than its alpha. Alpha 0 returns
// early, before the division.
RenderColor Unpremultiply(RenderColor c) {
    uint32_t a = c.alpha;
    if (a == 255) return c;
    if (a == 0) return RenderColor{0, 0, 0, 0};
    auto straight = [a](uint16_t v) { return uint16_t(std::min<uint32_t>(uint32_t(v) * 255 / a, 255)); };
    return RenderColor{straight(c.blue), straight(c.green), straight(c.red), 255};
}

PrintColor PrintColorOf(RenderColor c) {
    // Channels are 16 bits wide; without the clamp 300 would wrap to 44.
    return PrintColor{uint8_t(std::min<uint16_t>(c.red, 255)), uint8_t(std::min<uint16_t>(c.green, 255)),
                      uint8_t(std::min<uint16_t>(c.blue, 255))};
}

// Draws from the device's current point, so the caller must already be at e.start.
void EmitSegment(PrintDevice& device, const PathEdge& e) {
    if (e.straight) {
        device.LineTo(e.end);
        return;
    }
    CurveSegment s{e.start, e.control, e.end, false};
    Point c1, c2;
    QuadToCubic(s, c1, c2);
    device.CurveTo(c1, c2, e.end);
}

PathEmitter::PathEmitter(const Matrix& pathMatrix, PrintDevice& device, const Rect& page)
    : matrix_(pathMatrix), device_(device), page_(page) {}

PathEmitter::~PathEmitter() {
    // Freed as raw blocks with no destructor calls, so neither element type may own anything.
    FreeBlock(edges_);
    FreeBlock(ends_);
}

// Tracing swaps end points and clears fills, so it works on this copy and leaves the caller's list
// as it was. An empty list succeeds.
bool PathEmitter::CopyEdges(const EdgeRecord* list) {
    int32_t n = 0;
    // The bound keeps 2 * n, the number of end points, within int32_t.
    for (const EdgeRecord* e = list; e && n < INT32_MAX / 2; e = e->next) n++;
    if (n == 0) return true;
    edges_ = static_cast<PathEdge*>(AllocBlock(sizeof(PathEdge) * size_t(n)));
    ends_ = static_cast<EndPoint*>(AllocBlock(sizeof(EndPoint) * size_t(n) * 2));
    if (!edges_ || !ends_) return false;
    // The list is newest first: fill the array from its end.
    int32_t i = n;
    for (const EdgeRecord* e = list; e && i > 0; e = e->next) {
        PathEdge* p = new (&edges_[--i]) PathEdge();
        p->start = {e->x0, e->y0};
        p->control = {e->cx, e->cy};
        p->end = {e->x1, e->y1};
        p->straight = e->straight != 0;
        p->fill0 = e->fill0;
        p->fill1 = e->fill1;
        p->strokeWidth = e->strokeWidth;
        p->rule = e->rule;
    }
    count_ = n;
    // Each edge is entered under both its end points. After sorting, a binary search finds the
    // edges that touch a given point.
    for (int32_t k = 0; k < n; k++) {
        ends_[2 * k] = {KeyOf(edges_[k].start), k};
        ends_[2 * k + 1] = {KeyOf(edges_[k].end), k};
    }
    std::sort(ends_, ends_ + 2 * size_t(n), [](const EndPoint& a, const EndPoint& b) { return EndPointBefore(a, b); });
    return true;
}

// The fill with the smallest id (unsigned), fill 0 before fill 1, the first
// occurrence winning ties; `first` is the edge that holds it first.
FillStyle* PathEmitter::NextFill(int32_t& first) const {
    // Scans afresh on each call, because tracing clears sides. Null means that no side is left,
    // which ends the loop in EmitPaths.
    FillStyle* best = nullptr;
    for (int32_t k = 0; k < count_; k++) {
        for (FillStyle* f : {edges_[k].fill0, edges_[k].fill1}) {
            if (f && (!best || f->id < best->id)) {
                best = f;
                first = k;
            }
        }
    }
    return best;
}

PathEdge* PathEmitter::NextConnectedEdge(const FillStyle* fill, const Point* p) {
    PathEdge* taken = nullptr;
    // Without a point, a new figure starts at the next edge that still holds the fill. The cursor
    // need not go back within one fill, since tracing only removes sides.
    if (!p) {
        while (cursor_ < count_ && !Holds(edges_[cursor_], fill)) cursor_++;
        if (cursor_ == count_) return nullptr;
        taken = &edges_[cursor_];
    } else {
        uint64_t key = KeyOf(*p);
        // Index -1 sorts before every real edge with this key, so the search lands on the first of
        // them.
        EndPoint probe{key, -1};
        const EndPoint* it = std::lower_bound(ends_, ends_ + 2 * size_t(count_), probe,
                                              [](const EndPoint& a, const EndPoint& b) { return EndPointBefore(a, b); });
        for (; it != ends_ + 2 * size_t(count_) && it->key == key; ++it) {
            PathEdge& e = edges_[it->edge];
            // Under the winding rule direction matters, so edges are followed only from start to
            // end; even-odd outlines may also take them backwards.
            bool candidate = Same(*p, e.start) || (!winding_ && Same(*p, e.end));
            if (candidate && Holds(e, fill)) {
                taken = &e;
                break;
            }
        }
        if (!taken) return nullptr;
        // Reversing a quadratic curve only exchanges its ends; the control point stays. The
        // entries in ends_ remain valid, as the edge still touches the same two points.
        if (!Same(*p, taken->start)) std::swap(taken->start, taken->end);
    }
    // Brings the traced fill to side 0, the side TraceOutline clears, and keeps the other fill for
    // its own turn.
    if (taken->fill0 != fill) std::swap(taken->fill0, taken->fill1);
    return taken;
}

void PathEmitter::TraceOutline(const FillStyle* fill, PathEdge* e, Rect& bounds) {
    while (e) {
        device_.MoveTo(e->start);
        while (e) {
            AddToBounds(bounds, *e);
            EmitSegment(device_, *e);
            // Cleared before the search, or the edge just drawn could be picked again.
            e->fill0 = nullptr;
            Point end = e->end;
            e = NextConnectedEdge(fill, &end);
        }
        e = NextConnectedEdge(fill, nullptr);
    }
}

void PathEmitter::EmitPaths(bool clipMode) {
    if (clipMode) {
        // A mask without an outline clips nothing, as on the screen.
        if (count_ == 0) return;
        // One path collects the outlines of all fills. Clipping intersects, so a clip per fill
        // would leave only their overlap.
        device_.BeginPath();
    }
    int32_t first = 0;
    while (FillStyle* fill = NextFill(first)) {
        PathEdge& e0 = edges_[first];
        // This edge goes to TraceOutline without passing through NextConnectedEdge, so its fill
        // has to be moved to side 0 here.
        if (e0.fill0 != fill) std::swap(e0.fill0, e0.fill1);
        winding_ = e0.rule == EDGE_WINDING;
        int32_t strokeWidth = e0.strokeWidth;
        device_.SetWinding(winding_);
        if (!clipMode) device_.BeginPath();
        Rect bounds;
        // The previous fill left the cursor further on, and this fill may have edges before it.
        cursor_ = 0;
        TraceOutline(fill, &e0, bounds);
        if (clipMode) continue;
        device_.EndPath();
        // Tested only after tracing: skipping earlier would leave the sides uncleared, and
        // NextFill would return this fill again without end.
        if (fill->transparent && fill->color.alpha == 0) continue;
        PrintColor color = PrintColorOf(Unpremultiply(fill->color));
        // A stroke is drawn in the flat colour whatever the fill's kind.
        if (strokeWidth != 0)
            device_.StrokePath(strokeWidth, color);
        else if (fill->kind == FillKind::Solid)
            device_.FillPath(color);
        else
            PaintThroughBitmap(*fill, color, bounds);
    }
    if (clipMode) {
        device_.EndPath();
        device_.ClipToPath();
    }
}

// Gradients and bitmaps: the fill is rendered into a bitmap over the path's
// bounds (within the page), at a quarter of the page resolution or coarser
// when that would exceed the cap, and stretched over those bounds inside
// the path as clip.
void PathEmitter::PaintThroughBitmap(const FillStyle& fill, PrintColor color, const Rect& pathBounds) {
    device_.Save();
    device_.ClipToPath();
    Rect r = RectIntersect(pathBounds, page_);
    int shift = 2;
    int32_t bw = 0, bh = 0;
    if (!r.IsEmpty()) {
        auto side = [&](int32_t lo, int32_t hi) { return int32_t((int64_t(hi) - lo) >> shift); };
        // Each step halves both sides. Bounds of 8000 by 8000 give 2000 by 2000 at shift 2,
        // 12,000,000 bytes and over the cap, so shift 3 is used: 1000 by 1000, 3,000,000 bytes.
        for (;; shift++) {
            bw = side(r.xmin, r.xmax);
            bh = side(r.ymin, r.ymax);
            if (int64_t(bw) * bh * 3 < MAX_PRINT_BITMAP_BYTES) break;
        }
    }
    DeviceBitmap bitmap;
    // A side shorter than four units shifts down to 0, and then no image is made.
    if (bw > 0 && bh > 0 && CreateWithDepth(bitmap, 24, nullptr, bw, bh, false)) {
        Rasterizer rasterizer;
        RenderPools pools;
        pools.rasterizer = &rasterizer;
        if (rasterizer.AttachTarget(&bitmap, nullptr, 1)) {
            rasterizer.PrepareFrame();
            auto* local = static_cast<FillStyle*>(PoolAlloc(pools.fillPool));
            if (local) {
                *local = FillStyle{};
                // The style is rebuilt for this rasterizer and scale, so that preparing it leaves
                // the original fill alone.
                local->owner = &rasterizer;
                local->kind = fill.kind;
                local->color = RenderColor{color.blue, color.green, color.red, 255};
                local->fillType = fill.fillType;
                local->gradient.matrix = fill.gradient.matrix;
                local->gradient.count = fill.gradient.count;
                std::copy(fill.gradient.ratios, fill.gradient.ratios + GRADIENT_SLOTS, local->gradient.ratios);
                std::copy(fill.gradient.colors, fill.gradient.colors + GRADIENT_SLOTS, local->gradient.colors);
                local->bitmap.image = fill.bitmap.image;
                local->bitmap.matrix = fill.bitmap.matrix;
                local->bitmap.colorTransform = fill.bitmap.colorTransform;
                Matrix m = matrix_;
                m.a >>= shift, m.b >>= shift, m.c >>= shift, m.d >>= shift;
                // The corner of r becomes the bitmap's origin, so it is subtracted before scaling:
                // tx 500 with xmin 100 at shift 2 gives 100.
                m.tx = int32_t((int64_t(m.tx) - r.xmin) >> shift);
                m.ty = int32_t((int64_t(m.ty) - r.ymin) >> shift);
                // The shape is empty because the parser is used here only to prepare the style.
                ShapeParser parser(pools, ShapeDefinition{}, m);
                parser.PrepareStyle(*local);
                RenderObject cover;
                // The fill covers the whole bitmap; the path set as the device's clip gives it its
                // outline.
                QueueCoveringFill(pools, rasterizer, local, cover);
                rasterizer.RenderQueued();
                ReleaseRenderObject(pools, cover);
                device_.DrawImage(bitmap.bits, bw, bh, bitmap.stride, r);
            }
        }
    }
    // Reached also when a step above fails, so the path's clip never carries over to the next
    // fill.
    device_.Restore();
}

}  // namespace qvz

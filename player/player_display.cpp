// The player's display: the bitmap size and view mapping, zoom, scale mode
// and quality (switched automatically by tick timing when asked), the dirty
// list, and the redraw the view pulls through Render.
#include "player/player_display.h"

#include <algorithm>

#include "geom/fixed.h"
#include "geom/matrix.h"
#include "geom/rect.h"
#include "player/player.h"

namespace qvz {

namespace {

// An empty inner rectangle counts as covered by anything, so having nothing to show never leads to
// a request to the host. An empty outer one covers only an empty inner one.
bool Covers(const Rect& outer, const Rect& inner) {
    if (inner.IsEmpty()) return true;
    return !outer.IsEmpty() && outer.xmin <= inner.xmin && outer.xmax >= inner.xmax &&
           outer.ymin <= inner.ymin && outer.ymax >= inner.ymax;
}

}  // namespace

PlayerDisplay::PlayerDisplay(Player& player) : player_(player) {
    // The pools keep a pointer to this object's own rasterizer, so a display must stay where it
    // was built; copying is deleted.
    renderPools.rasterizer = &rasterizer;
    renderBands.SetThreads(DefaultRenderThreads());
}

// The context mostly points at live members, so a fresh one is cheap, but the focus rectangle and
// its shown flag are copied as they are now. Build a new one for each use rather than keeping it.
RenderContext PlayerDisplay::Context() {
    RenderContext context;
    context.displayList = &player_.stage;
    context.view = &view;
    context.dirty = &dirty;
    context.pools = &renderPools;
    context.rasterizer = &rasterizer;
    context.bitmap = &deviceBitmap;
    context.bitmaps = &player_.images;
    context.bands = &renderBands;
    context.focusRect = player_.input.focusRect;
    context.focusShown = player_.input.showFocus;
    return context;
}

bool PlayerDisplay::SetViewSize(int32_t width, int32_t height) {
    width = std::clamp(width, 1, MAX_VIEW_PIXELS);
    height = std::clamp(height, 1, MAX_VIEW_PIXELS);
    // Render data made for the old bitmap is dropped before the bitmap is replaced. On failure the
    // mapping gets a zero size while clientRect keeps its previous value.
    DiscardAllRenderData(renderPools, player_.stage.root);
    if (!CreateDeviceBitmap(deviceBitmap, FORMAT_32, width, height, false)) {
        view.SetBitmapSize(0, 0);
        return false;
    }
    view.SetBitmapSize(width, height);
    clientRect = {0, width, 0, height};
    UpdateView(VIEW_INVALIDATE);
    // UpdateView invalidates only when the mapping changed, yet the new bitmap needs a full redraw
    // in either case.
    InvalidateAll();
    return true;
}

// Switches between low and high quality by how often ticks overrun the
// frame interval or finish well inside it.
void PlayerDisplay::AdjustQuality(int64_t elapsed, int32_t frames) {
    int32_t frameInterval = player_.frameInterval;
    // With an interval of 80 ms, a tick of 81 ms or one that ran two frames is slow, one under 20
    // ms is fast, and anything between only adds to the total.
    if (elapsed > frameInterval || frames > 1)
        slowTicks_++;
    else if (elapsed < frameInterval / 4)
        fastTicks_++;
    countedTicks_++;
    if (countedTicks_ > 4 && ticksSinceSwitch_ > 10) {
        int wanted = quality;
        // A switch needs more than a third of the counted ticks on one side: of 5 ticks, 2 slow
        // ones suffice (6 > 5) and 1 does not (3 < 5).
        if (quality == QUALITY_HIGH && 3 * slowTicks_ > countedTicks_)
            wanted = QUALITY_LOW;
        else if (quality != QUALITY_HIGH && 3 * fastTicks_ > countedTicks_)
            wanted = QUALITY_HIGH;
        if (wanted != quality) {
            quality = wanted;
            // The increment below makes this 1 in the same call, so the eleventh tick after a
            // switch is the first that can switch again.
            ticksSinceSwitch_ = 0;
            UpdateView(VIEW_INVALIDATE);
        }
    }
    ticksSinceSwitch_++;
}

void PlayerDisplay::UpdateView(ViewUpdate how) {
    // The zoom rectangle has no effect without scaling, which is why the zooming methods leave
    // SCALE_NO_SCALE first.
    const Rect& viewRect = !zoomRect.IsEmpty() && scaleMode != SCALE_NO_SCALE ? zoomRect : player_.frameRect;
    view.suppressSmoothing = player_.frameCount >= 2 && !bestQuality;
    if (view.SetView(viewRect, clientRect, quality, scaleMode)) {
        DiscardAllRenderData(renderPools, player_.stage.root);
        InvalidateAll();
    }
    if (how == VIEW_PAINT_NOW) RequestRedraw();
}

void PlayerDisplay::InvalidateAll() {
    view.UpdateDeviceRect();
    dirty.AddDirty(view.deviceRect, view.deviceRect, view.factor);
    player_.stage.root.dirty = 1;
}

void PlayerDisplay::InvalidateRect(const Rect& area) { dirty.AddDirty(area, view.deviceRect, view.factor); }

void PlayerDisplay::ZoomTo(int32_t width, int32_t height, int32_t centreX, int32_t centreY) {
    const Rect& frame = player_.frameRect;
    if (scaleMode == SCALE_NO_SCALE) scaleMode = SCALE_SHOW_ALL;
    // At least one stage unit per client pixel stays visible, which limits zooming in. The 64-bit
    // arithmetic keeps centres and sizes near the integer limits from overflowing.
    int64_t w = std::max<int64_t>(width, int64_t(clientRect.xmax - clientRect.xmin) * 1);
    int64_t h = std::max<int64_t>(height, int64_t(clientRect.ymax - clientRect.ymin) * 1);
    int64_t x0 = centreX - w / 2, x1 = centreX + w / 2;
    int64_t y0 = centreY - h / 2, y1 = centreY + h / 2;
    // Slides the window into the frame without changing its size: -500..3500 in a frame of
    // 0..11000 becomes 0..4000. A window larger than the frame still sticks out at the low end,
    // and the intersection below cuts it off.
    auto shiftInto = [](int64_t& lo, int64_t& hi, int64_t frameLo, int64_t frameHi) {
        if (lo < frameLo) hi += frameLo - lo, lo = frameLo;
        if (hi > frameHi) lo -= hi - frameHi, hi = frameHi;
    };
    shiftInto(x0, x1, frame.xmin, frame.xmax);
    shiftInto(y0, y1, frame.ymin, frame.ymax);
    auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX)); };
    zoomRect = RectIntersect({clamp32(x0), clamp32(x1), clamp32(y0), clamp32(y1)}, frame);
    bool coversFrame = w >= int64_t(frame.xmax) - frame.xmin && h >= int64_t(frame.ymax) - frame.ymin;
    if (zoomRect.IsEmpty() || coversFrame)
        ShowAll();
    else
        UpdateView(VIEW_INVALIDATE);
}

// The factor multiplies the visible extent, so one half shows half the width and height and thus
// zooms in. Without a point the centre of the visible area stays put.
void PlayerDisplay::Zoom(Fixed factor, const Point* point) {
    Matrix toTwips = MatrixInvert(view.viewMatrix);
    Rect client{clientRect.xmin * view.factor, clientRect.xmax * view.factor,
                clientRect.ymin * view.factor, clientRect.ymax * view.factor};
    Rect visible = MatrixTransformRect(toTwips, client);
    Point centre = point ? MatrixTransformPoint(toTwips, view.PixelsToDevice(*point))
                         : Point{int32_t((int64_t(visible.xmin) + visible.xmax) / 2),
                                 int32_t((int64_t(visible.ymin) + visible.ymax) / 2)};
    int32_t width = FixedMul(visible.xmax - visible.xmin, factor);
    int32_t height = FixedMul(visible.ymax - visible.ymin, factor);
    ZoomTo(width, height, centre.x, centre.y);
}

void PlayerDisplay::ShowAll() {
    if (scaleMode == SCALE_NO_SCALE) scaleMode = SCALE_SHOW_ALL;
    RectSetEmpty(zoomRect);
    UpdateView(VIEW_INVALIDATE);
}

void PlayerDisplay::ShowActualSize() {
    RectSetEmpty(zoomRect);
    scaleMode = SCALE_NO_SCALE;
    UpdateView(VIEW_INVALIDATE);
}

void PlayerDisplay::RequestRedraw() {
    // Pixels already asked for are not requested twice. The record is updated before the host is
    // called, so a host that renders from inside Invalidate has its reset kept.
    Rect pending = PendingPixels(Context());
    if (Covers(invalidated_, pending)) return;
    invalidated_ = RectUnion(invalidated_, pending);
    player_.host->Invalidate(pending);
}

Rect PlayerDisplay::Render(int64_t budgetMs) {
    RedrawDeadline deadline{nullptr, 0, &unfinished_};
    // Without a budget or a clock the deadline keeps its null clock.
    if (budgetMs > 0 && player_.clock) {
        deadline.clock = player_.clock;
        deadline.atMs = player_.clock->NowMs() + budgetMs;
    }
    Rect painted = Redraw(Context(), deadline);
    if (!Covers(invalidated_, painted)) player_.host->Invalidate(painted);
    invalidated_ = Rect{};
    // What the deadline left is asked for again.
    if (unfinished_.count > 0) {
        // The rest is recorded as requested after the reset, so a following RequestRedraw does not
        // ask for it again.
        invalidated_ = unfinished_.Bounds();
        player_.host->Invalidate(invalidated_);
    }
    return painted;
}

DisplayObject* PlayerDisplay::InstanceAt(Point pixels) {
    Point point = view.PixelsToDevice(pixels);
    if (!RectContainsPoint(view.deviceRect, point)) return nullptr;
    UpdateAllBounds(Context());
    AccumulatedTransform top{view.viewMatrix, ColorTransform()};
    DisplayObject* hit = nullptr;
    // The search goes on after a hit because later siblings lie above earlier ones, so the last
    // match is the topmost.
    for (DisplayObject* level = player_.stage.root.firstChild; level; level = level->nextSibling)
        if (DisplayObject* found = HitTree(Context(), *level, top, point, false)) hit = found;
    return hit;
}

}  // namespace qvz

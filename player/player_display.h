// What the player shows and how: the device bitmap of the view's size, the
// view mapping from the stage to its pixels (zoom, scale mode, quality), the
// dirty list, the rasterizer and its pools, and the redraw the view pulls.
// Invariants: the view mapping follows the frame, zoom, scale mode and
// quality after every UpdateView; only Render renders, and every pixel it
// renders has been asked of the host to be shown.
#pragma once

#include <cstdint>

#include "core/view_mapping.h"
#include "geom/types.h"
#include "player/render_update.h"
#include "render/device_bitmap.h"
#include "render/rasterizer.h"
#include "render/render_pools.h"

namespace qvz {

struct Player;

// How UpdateView shows the changed view: asked to be redrawn at once, or
// only invalidated for the next redraw.
enum ViewUpdate : int {
    VIEW_PAINT_NOW = 1,
    VIEW_INVALIDATE = 2,
};
// The largest bitmap side the player makes, whatever a movie or a caller asks.
constexpr int32_t MAX_VIEW_PIXELS = 8192;

class PlayerDisplay {
public:
    explicit PlayerDisplay(Player& player);
    PlayerDisplay(const PlayerDisplay&) = delete;
    PlayerDisplay& operator=(const PlayerDisplay&) = delete;

    ViewMapping view;
    DirtyList dirty;
    DeviceBitmap deviceBitmap;
    Rasterizer rasterizer;
    RenderPools renderPools;
    // The threads of a redraw (a setting; the cores available, at most 8).
    RenderBands renderBands;
    int quality = QUALITY_HIGH;
    bool autoQuality = false;
    bool bestQuality = false;
    int scaleMode = SCALE_SHOW_ALL;
    Rect zoomRect;
    Rect clientRect{0, 0, 0, 0};  // the view's client area in pixels

    // The view's size in pixels; makes the device bitmap of that size.
    bool SetViewSize(int32_t width, int32_t height);
    void UpdateView(ViewUpdate how);
    void Zoom(Fixed factor, const Point* point);
    void ZoomTo(int32_t width, int32_t height, int32_t centreX, int32_t centreY);
    void ShowAll();
    void ShowActualSize();
    // A tick took `elapsed` ms for `frames` frames: with automatic quality,
    // overrunning ticks switch to low and quick ones back to high.
    void AdjustQuality(int64_t elapsed, int32_t frames);

    void InvalidateAll();
    void InvalidateRect(const Rect& area);
    // Painting is pulled by the view. RequestRedraw takes what changed on
    // the stage into the dirty list and asks the host to invalidate the
    // pixels not asked for yet; only the view's draw calls Render, which
    // renders the dirty areas into the device bitmap and returns the pixels
    // redrawn (any outside what was asked for are asked for too).
    void RequestRedraw();
    // With budgetMs > 0 (the window) a redraw stops once it has taken that
    // long on the player's clock, and asks for the rest to be drawn next, so
    // a slow frame does not hold up the window's events; 0 renders all.
    Rect Render(int64_t budgetMs = 0);
    // A Render with a budget left pixels for the next one.
    bool RenderUnfinished() const { return unfinished_.count > 0; }
    // The topmost visible instance whose shape holds the point (view pixels).
    DisplayObject* InstanceAt(Point pixels);
    RenderContext Context();

private:
    Player& player_;
    int32_t slowTicks_ = 0;
    int32_t fastTicks_ = 0;
    int32_t countedTicks_ = 0;
    int32_t ticksSinceSwitch_ = 1000;
    // Pixels the host was asked to invalidate since the last Render.
    Rect invalidated_;
    // What a Render with a budget did not reach.
    RedrawCarry unfinished_;
};

}  // namespace qvz

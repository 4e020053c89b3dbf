// The mapping from movie twips to device sub-pixels and the short list of
// dirty rectangles that bounds every redraw. Invariant: at most four dirty
// entries exist, each clipped to the device rectangle, and after an addition
// at most three remain when the fourth was added.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace qvz {

// Rendering quality; the anti-aliasing factor is 1 << quality.
enum Quality : int {
    QUALITY_LOW = 0,
    QUALITY_MEDIUM = 1,
    QUALITY_HIGH = 2,
};

// A scale mode word: one of these in the low nibble, alignment bits above it.
enum ScaleMode : int {
    SCALE_SHOW_ALL = 0,
    SCALE_NO_BORDER = 1,
    SCALE_EXACT_FIT = 2,
    SCALE_NO_SCALE = 3,
};
constexpr int SCALE_MODE_MASK = 0xF;
constexpr int ALIGN_LEFT = 0x10;
constexpr int ALIGN_RIGHT = 0x20;
constexpr int ALIGN_TOP = 0x40;
constexpr int ALIGN_BOTTOM = 0x80;

constexpr int MAX_DIRTY_RECTS = 4;
// Sub-pixel size of each axis before a device bitmap exists, in pixels.
constexpr int32_t DEFAULT_DEVICE_PIXELS = 2000;

// Area of a rectangle as the redraw sees it (max - min on each axis), in 64
// bits; 0 for an empty one.
int64_t DirtyArea(const Rect& r);

struct DirtyList {
    int dirtyCount = 0;
    int64_t dirtyAreas[MAX_DIRTY_RECTS] = {};
    Rect dirtyRects[MAX_DIRTY_RECTS];
    Rect dirtyBounds;

    // Adds r (sub-pixels), grown by 2 x factor on every side and clipped to
    // deviceRect; nothing happens when it misses deviceRect.
    void AddDirty(Rect r, const Rect& deviceRect, int factor);
    // Merges the pair whose union wastes least; unless forced only when that
    // saves area. Returns whether a pair was merged.
    bool MergeOnce(bool forced);
    // Merges while it saves area, then makes every strictly overlapping pair
    // disjoint (their union stays covered).
    void PrepareForRedraw();
    void Clear();
};

struct ViewMapping {
    Matrix viewMatrix;
    Rect deviceRect{0, DEFAULT_DEVICE_PIXELS, 0, DEFAULT_DEVICE_PIXELS};
    int factor = 1;
    bool smoothing = false;
    bool suppressSmoothing = false;
    int32_t bitmapWidth = 0;  // pixels; 0 while there is no device bitmap
    int32_t bitmapHeight = 0;

    // Maps viewRect (twips) onto clientRect (pixels). Returns true when the
    // mapping changed, in which case everything must be redrawn.
    bool SetView(const Rect& viewRect, const Rect& clientRect, int quality, int scaleMode);
    void SetBitmapSize(int32_t width, int32_t height);
    void UpdateDeviceRect();

    Rect DeviceToPixels(const Rect& r) const;
    Point PixelsToDevice(Point p) const;
};

}  // namespace qvz

// The render update: joins the display list to the renderer. Each instance
// caches the render data of its character for its current device transform,
// built on first draw and discarded when the transform changes; a bounds pass
// composes transforms down the tree and dirties old and new bounds; a redraw
// renders one dirty rectangle through a single queue-and-render pass, split
// into bands of rows on several threads when the context has them; a redraw
// with a deadline renders in slices of rows and leaves what it did not reach
// dirty.
#pragma once

#include <cstdint>

#include "core/display_list.h"
#include "core/view_mapping.h"
#include "geom/types.h"
#include "platform/clock.h"
#include "player/render_bands.h"
#include "render/device_bitmap.h"
#include "render/rasterizer.h"
#include "render/render_pools.h"

namespace qvz {

// A Matrix followed by a ColorTransform, passed down the tree by value.
struct AccumulatedTransform {
    Matrix matrix;
    ColorTransform colorTransform;
};

struct BitmapImage;
struct MovieRoot;

// Decoded images of bitmap characters, by the movie that defines them.
class BitmapResolver {
public:
    virtual ~BitmapResolver() = default;
    virtual BitmapImage* ImageFor(MovieRoot& movie, uint32_t id) = 0;
};

// Everything one redraw needs; the player owns each part.
struct RenderContext {
    DisplayList* displayList = nullptr;
    ViewMapping* view = nullptr;
    DirtyList* dirty = nullptr;
    RenderPools* pools = nullptr;
    Rasterizer* rasterizer = nullptr;
    DeviceBitmap* bitmap = nullptr;
    BitmapResolver* bitmaps = nullptr;
    // Set: updates large enough are rendered in bands on its threads.
    RenderBands* bands = nullptr;
    // Set: only this instance's subtree is drawn, under the view matrix as
    // its parent's transform (a printed clip); null draws the whole stage.
    DisplayObject* startInstance = nullptr;
    // The keyboard-focus rectangle in sub-pixels, drawn when shown.
    Rect focusRect;
    bool focusShown = false;

    void AddDirty(const Rect& subPixels) const;
};

// The bounds pass over the whole tree from the display list's root: the
// instances marked dirty (and all below them) dirty their old and new
// bounds.
void UpdateAllBounds(const RenderContext& context);
// Every bounds of the subtree again, with the view matrix as its parent's
// (the page of a printed clip).
void UpdateSubtreeBounds(const RenderContext& context, DisplayObject& top);

void BuildRenderData(const RenderContext& context, DisplayObject& instance,
                     const AccumulatedTransform& transform);
// Builds the instance's render data into `object` without caching it (the
// printed pages' path output); the drawn device bounds go to drawnBounds.
void BuildRenderObject(RenderPools& pools, BitmapResolver* resolver, const DisplayObject& instance,
                       const AccumulatedTransform& transform, RenderObject& object, Rect* drawnBounds);
// The character's bounds in its own space; a morph lerps start and end.
Rect CharacterBounds(const DisplayObject& instance);
// Makes `object` (which owns the fill and the two edges afterwards) cover the
// rasterizer's whole clip with `fill`.
void AddCoveringEdges(RenderPools& pools, const Rasterizer& r, FillStyle* fill, RenderObject& object);
// The same, queued into the rasterizer.
void QueueCoveringFill(RenderPools& pools, Rasterizer& r, FillStyle* fill, RenderObject& object);
void DiscardRenderData(RenderPools& pools, DisplayObject& instance);
// Discards the render data of a whole subtree (the view or bitmap changed).
void DiscardAllRenderData(RenderPools& pools, DisplayObject& instance);

// Renders the display list into the bitmap clipped to pixelRect (xmax, ymax
// exclusive).
void RenderArea(const RenderContext& context, const Rect& pixelRect);
// The same for some rows of an area that starts at firstRow, with the bytes
// a render of the whole area gives them.
void RenderRows(const RenderContext& context, const Rect& pixelRect, int32_t firstRow);

// The pixels a redraw with a deadline did not reach, each with the first row
// of the area it belongs to (so that its rows get the bytes a render of the
// whole area gives them); the next redraw renders them first.
struct RedrawCarry {
    static constexpr int CAPACITY = 2 * MAX_DIRTY_RECTS;
    Rect areas[CAPACITY];
    int32_t firstRows[CAPACITY] = {};
    int count = 0;

    // When full, the last entry grows to hold the new one.
    void Add(const Rect& area, int32_t firstRow);
    Rect Bounds() const;
};

// When a redraw should stop: between slices of rows, once `clock` reads
// `atMs` or later, leaving the rest in `carry`. Without a clock or a carry
// the redraw renders everything at once.
struct RedrawDeadline {
    const Clock* clock = nullptr;
    int64_t atMs = 0;
    RedrawCarry* carry = nullptr;
};

// Renders what the deadline's carry holds, then runs the bounds pass,
// prepares the dirty list and renders every entry; returns the union of what
// was redrawn, in pixels (empty when nothing).
Rect Redraw(const RenderContext& context, const RedrawDeadline& deadline = {});
// Runs the bounds pass; returns the pixels the next Redraw renders at most
// (empty when nothing is dirty).
Rect PendingPixels(const RenderContext& context);

// The topmost visible instance whose shape contains the point (sub-pixels).
DisplayObject* HitTree(const RenderContext& context, DisplayObject& instance,
                       const AccumulatedTransform& parent, Point point, bool force);
bool HitShape(const RenderContext& context, DisplayObject& instance,
              const AccumulatedTransform& transform, Point point);

// The accumulated transform of a child under its parent's.
AccumulatedTransform ChildTransform(const AccumulatedTransform& parent, const DisplayObject& child);

}  // namespace qvz

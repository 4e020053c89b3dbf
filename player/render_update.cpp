// Bounds pass, lazy render data, the redraw of one dirty rectangle with clip
// layers, and point hit tests over the cached edges.
#include "player/render_update.h"

#include <algorithm>
#include <new>

#include "core/character_dictionary.h"
#include "core/movie_root.h"
#include "geom/color.h"
#include "geom/matrix.h"
#include "geom/pool.h"
#include "geom/rect.h"
#include "player/player_fields.h"
#include "render/curve_segment.h"
#include "render/edge_builder.h"
#include "render/fill_painter.h"
#include "render/shape_parser.h"
#include "text/dictionary_fonts.h"
#include "text/glyph_render.h"

namespace qvz {

namespace {

// Thickness in pixels of each bar of the keyboard-focus rectangle.
constexpr int32_t FOCUS_BAR_PIXELS = 3;

RenderObject* CachedObject(const DisplayObject& instance) {
    return instance.renderData;
}

// An object that was allocated but holds neither edges nor fills counts as having no data, so
// BuildRenderData tries again and reuses the allocation.
bool HasRenderData(const DisplayObject& instance) {
    const RenderObject* object = CachedObject(instance);
    return object && (object->edges || object->fills);
}

// Queues one layer: into the rasterizer, or into the bands' record when the
// update is rendered in bands.
void QueueLayer(const RenderContext& context, EdgeRecord* edges, FillStyle* fills, const FillStyle* clip) {
    // Asked again for each layer, because Record turns recording off when its queue cannot grow.
    // It has then handed the earlier layers to the rasterizer, and later ones must follow them
    // there to keep their order.
    if (context.bands && context.bands->Recording())
        context.bands->Record(edges, fills, clip);
    else
        context.rasterizer->QueueObject(edges, fills, clip);
}

bool MovieFailed(const CharacterEntry& character) {
    return character.owner && character.owner->loadStatus != LOAD_OK;
}

// The pool hands out raw memory, hence the placement new. The alpha of `colour` is ignored: the
// fill is opaque. The caller has to hang the fill on a RenderObject, whose release gives it back
// to the pool.
FillStyle* LocalSolidFill(RenderPools& pools, Rasterizer& rasterizer, RGBA colour) {
    auto* fill = static_cast<FillStyle*>(PoolAlloc(pools.fillPool));
    if (!fill) return nullptr;
    new (fill) FillStyle();
    fill->owner = &rasterizer;
    fill->id = 1;
    fill->color = RenderColor{uint16_t(BlueOf(colour)), uint16_t(GreenOf(colour)),
                              uint16_t(RedOf(colour)), 255};
    PrepareFill(*fill);
    return fill;
}

// The background colour as the first layer, or, when it is 0, drawing over
// the bitmap's existing pixels.
void QueueBackground(const RenderContext& context, RenderObject& background) {
    Rasterizer& r = *context.rasterizer;
    RGBA colour = context.displayList->background;
    if (colour == 0) {
        // Must be set before the bands finish their recording, since each band copies this flag
        // from the main rasterizer while it is being prepared.
        r.readBack = true;
        return;
    }
    FillStyle* fill = LocalSolidFill(*context.pools, r, colour);
    if (!fill) return;
    AddCoveringEdges(*context.pools, r, fill, background);
    QueueLayer(context, background.edges, background.fills, nullptr);
}

// Queued after the whole tree, so the opaque yellow bars are the last layer. Their thickness is
// scaled to sub-pixels: at aa 4 a bar is 3 * 4 = 12 sub-pixels thick, measured inward from the
// focus rectangle.
void QueueFocusBars(const RenderContext& context, RenderObject& bars) {
    if (!context.focusShown || context.focusRect.IsEmpty()) return;
    Rasterizer& r = *context.rasterizer;
    bars.fills = LocalSolidFill(*context.pools, r, PackRGBA(255, 255, 0, 255));
    if (!bars.fills) return;
    const Rect& f = context.focusRect;
    int32_t t = FOCUS_BAR_PIXELS * r.aa;
    const Rect pieces[] = {{f.xmin, f.xmin + t, f.ymin, f.ymax},
                           {f.xmax - t, f.xmax, f.ymin, f.ymax},
                           {f.xmin, f.xmax, f.ymin, f.ymin + t},
                           {f.xmin, f.xmax, f.ymax - t, f.ymax}};
    for (const Rect& piece : pieces)
        AddRectEdges(piece, MatrixIdentity(), bars.fills, *context.pools, &bars.edges, nullptr);
    QueueLayer(context, bars.edges, bars.fills, nullptr);
}

DisplayObject* DrawClipLayer(const RenderContext& context, DisplayObject& mask,
                             const AccumulatedTransform& parent, const FillStyle* clip);

// A field's overlay (box, selection, caret) under its text, both inside the
// field's clip mask when it made one.
void QueueFieldLayers(const RenderContext& context, PlayerField& field, RenderObject& text,
                      const FillStyle* clip) {
    // Without a mask of its own the field's layers fall back to the clip they were called with,
    // which may be null.
    const FillStyle* inner = field.clip.fills ? field.clip.fills : clip;
    QueueLayer(context, field.overlay.edges, field.overlay.fills, inner);
    QueueLayer(context, text.edges, text.fills, inner);
    // The mask is queued after the layers that name its fill as their clip, the same order
    // DrawClipLayer keeps. With no outer clip it passes ClipRoot() where an ordinary layer passes
    // null, so the two stay distinguishable.
    if (field.clip.fills) QueueLayer(context, field.clip.edges, field.clip.fills, clip ? clip : ClipRoot());
}

void QueueInstance(const RenderContext& context, DisplayObject& instance,
                   const AccumulatedTransform& transform, const FillStyle* clip) {
    // Relies on drawnBounds from the bounds pass, in the same sub-pixel space as subClip. An
    // instance outside the rectangle returns before its edges are built, which is what keeps
    // render data lazy.
    if (!RectsOverlap(instance.drawnBounds, context.rasterizer->subClip)) return;
    BuildRenderData(context, instance, transform);
    RenderObject* object = CachedObject(instance);
    if (PlayerField* field = FieldOf(instance); field && object) {
        // Taken even when the text object is empty, because the overlay still has to be drawn.
        QueueFieldLayers(context, *field, *object, clip);
    } else if (object && (object->edges || object->fills)) {
        QueueLayer(context, object->edges, object->fills, clip);
    }
    // UpdateBounds reads this mark to know that the old area needs repainting when the instance
    // changes.
    instance.drawn = 1;
}

// Draws the children of `instance` in depth order; clip layers mask the
// siblings up to their clip depth.
void DrawChildren(const RenderContext& context, DisplayObject& instance,
                  const AccumulatedTransform& transform, const FillStyle* clip);

// An invisible instance hides its whole subtree. One that merely lies outside the rectangle does
// not: QueueInstance skips it, but its children are still visited and tested against their own
// bounds.
void DrawTree(const RenderContext& context, DisplayObject& instance,
              const AccumulatedTransform& parent, const FillStyle* clip) {
    if (!instance.visible) return;
    AccumulatedTransform transform = ChildTransform(parent, instance);
    QueueInstance(context, instance, transform, clip);
    DrawChildren(context, instance, transform, clip);
}

void DrawChildren(const RenderContext& context, DisplayObject& instance,
                  const AccumulatedTransform& transform, const FillStyle* clip) {
    DisplayObject* child = instance.firstChild;
    while (child) {
        if (child->clipDepth != 0) {
            // A clip layer consumes the siblings it masks, so the walk resumes at the sibling it
            // returns and not at the next one.
            child = DrawClipLayer(context, *child, transform, clip);
        } else {
            DrawTree(context, *child, transform, clip);
            child = child->nextSibling;
        }
    }
}

// Draws the siblings a mask covers and returns the first one beyond it. A mask with clipDepth 5
// followed by siblings at depths 3, 5 and 7 draws the first two under its fill and returns the one
// at 7. The loop stops at the first deeper sibling, so it depends on the list being in ascending
// depth order.
DisplayObject* DrawClipLayer(const RenderContext& context, DisplayObject& mask,
                             const AccumulatedTransform& parent, const FillStyle* clip) {
    AccumulatedTransform transform = ChildTransform(parent, mask);
    BuildRenderData(context, mask, transform);
    RenderObject* object = CachedObject(mask);
    // Without a fill there is nothing to clip with, so the siblings go back to the caller and are
    // drawn under the outer clip.
    if (!object || !object->fills) return mask.nextSibling;
    mask.drawn = 1;
    const FillStyle* maskFill = object->fills;
    DisplayObject* sibling = mask.nextSibling;
    while (sibling && sibling->depth <= int32_t(mask.clipDepth)) {
        if (sibling->clipDepth != 0) {
            // A mask inside the range nests: its siblings are clipped by its own fill, and the
            // mask layer itself is queued under this one's.
            sibling = DrawClipLayer(context, *sibling, parent, maskFill);
        } else {
            DrawTree(context, *sibling, parent, maskFill);
            sibling = sibling->nextSibling;
        }
    }
    // Queued only now, after every layer that uses maskFill as its clip. The fill pointer stays
    // valid because the mask's render data remains cached on the instance.
    QueueLayer(context, object->edges, object->fills, clip ? clip : ClipRoot());
    return sibling;
}

// The bitmap ids of one shape resolve in the movie that defined the shape.
class MovieBitmaps : public BitmapSource {
public:
    // Both pointers are borrowed and may be null, in which case ImageFor finds no image.
    MovieBitmaps(BitmapResolver* resolver, MovieRoot* movie) : resolver_(resolver), movie_(movie) {}
    BitmapImage* ImageFor(uint32_t id) override {
        return resolver_ && movie_ ? resolver_->ImageFor(*movie_, id) : nullptr;
    }

private:
    BitmapResolver* resolver_;
    MovieRoot* movie_;
};

}  // namespace

// The character's bounds in its own space; a morph lerps start and end.
Rect CharacterBounds(const DisplayObject& instance) {
    const CharacterEntry* character = instance.character;
    if (!character) return Rect{};
    if (character->kind == KIND_MORPH)
        return RectLerp(character->bounds, character->morphEndBounds, Fixed(instance.ratio));
    return character->bounds;
}

// Two vertical edges are enough to cover the area: on each scanline the toggle rule switches the
// fill on at xmin and off at xmax, so no top or bottom edge is needed. The object takes over the
// fill, so releasing the object releases both.
void AddCoveringEdges(RenderPools& pools, const Rasterizer& r, FillStyle* fill, RenderObject& object) {
    object.fills = fill;
    EdgeBuilder builder(pools, &object.edges, r.aa);
    builder.fill0 = fill;
    builder.rule = EDGE_TOGGLE;
    const Rect& clip = r.subClip;
    AddFillEdge(builder, MakeLine({clip.xmin, clip.ymin}, {clip.xmin, clip.ymax}));
    AddFillEdge(builder, MakeLine({clip.xmax, clip.ymin}, {clip.xmax, clip.ymax}));
}

void QueueCoveringFill(RenderPools& pools, Rasterizer& r, FillStyle* fill, RenderObject& object) {
    AddCoveringEdges(pools, r, fill, object);
    r.QueueObject(object.edges, object.fills, nullptr);
}

// Does nothing in a context without a dirty list or view, so callers need not test for them.
void RenderContext::AddDirty(const Rect& subPixels) const {
    if (dirty && view) dirty->AddDirty(subPixels, view->deviceRect, view->factor);
}

// The child's matrix comes first and the parent's second, and the order matters: under a parent
// scaled by 2, a child moved by 10 must land at 20. The parent's colour transform is copied before
// the child's is combined into it, so the parent stays unchanged for the next sibling.
AccumulatedTransform ChildTransform(const AccumulatedTransform& parent, const DisplayObject& child) {
    AccumulatedTransform t;
    t.matrix = MatrixConcat(child.matrix, parent.matrix);
    t.colorTransform = parent.colorTransform;
    ColorTransformConcat(t.colorTransform, child.colorTransform);
    return t;
}

// The edges and fills go back to their pools before the block that points to them is freed.
// Clearing renderData makes the next BuildRenderData start afresh.
void DiscardRenderData(RenderPools& pools, DisplayObject& instance) {
    RenderObject* object = CachedObject(instance);
    if (!object) return;
    ReleaseRenderObject(pools, *object);
    FreeBlock(object);
    instance.renderData = nullptr;
}

void DiscardAllRenderData(RenderPools& pools, DisplayObject& instance) {
    DiscardRenderData(pools, instance);
    for (DisplayObject* child = instance.firstChild; child; child = child->nextSibling)
        DiscardAllRenderData(pools, *child);
}

namespace {

// Shapes, morphs and static text: what the parsers turn into render data.
bool DrawsRenderData(const DisplayObject& instance) {
    const CharacterEntry* character = instance.character;
    if (!character || MovieFailed(*character)) return false;
    uint8_t kind = character->kind;
    return kind == KIND_SHAPE || kind == KIND_MORPH || kind == KIND_TEXT;
}

}  // namespace

// Builds into an object the caller supplies and leaves the instance untouched, so it also works
// without the instance's cache. For a character that draws nothing the object stays as it was.
void BuildRenderObject(RenderPools& pools, BitmapResolver* resolver, const DisplayObject& instance,
                       const AccumulatedTransform& transform, RenderObject& object, Rect* drawnBounds) {
    if (!DrawsRenderData(instance)) return;
    const CharacterEntry* character = instance.character;
    if (character->kind == KIND_TEXT) {
        StaticTextDefinition text;
        if (!character->owner || !StaticTextOf(character, &text)) return;
        DictionaryFonts fonts(character->owner->dictionary);
        DrawStaticText(pools, object, fonts, text, transform.matrix, transform.colorTransform,
                       instance.clipDepth != 0, drawnBounds);
        return;
    }
    ShapeDefinition definition{character->definition.start, 0, character->definition.Length(),
                               character->definingCode};
    ShapeParser parser(pools, definition, transform.matrix);
    MovieBitmaps bitmaps(resolver, character->owner);
    // The parser keeps only a pointer to this local, so `bitmaps` has to outlive the Build call
    // below.
    parser.bitmaps = &bitmaps;
    parser.colorTransform = transform.colorTransform;
    // A nonzero clip depth marks the instance as a mask; static text passes the same test to
    // DrawStaticText.
    parser.clipLayer = instance.clipDepth != 0;
    parser.object = &object;
    if (character->kind == KIND_MORPH) {
        parser.ratio = Fixed(instance.ratio);
        parser.BuildMorphShape(drawnBounds);
    } else {
        parser.BuildShape(true, drawnBounds);
    }
}

// The cached data is not keyed on `transform`: once edges exist, a different transform is ignored.
// A change of matrix must therefore pass through UpdateBounds first, which discards the data of
// the changed instance and of everything below it.
void BuildRenderData(const RenderContext& context, DisplayObject& instance,
                     const AccumulatedTransform& transform) {
    if (HasRenderData(instance)) return;
    const CharacterEntry* character = instance.character;
    bool field = character && character->kind == KIND_EDIT_TEXT && !MovieFailed(*character);
    if (!field && !DrawsRenderData(instance)) return;
    if (!instance.renderData) {
        void* memory = AllocBlock(sizeof(RenderObject));
        // A refused allocation leaves renderData null, so callers test the cached object before
        // using it.
        if (!memory) return;
        instance.renderData = new (memory) RenderObject();
    }
    if (field) {
        if (PlayerField* f = FieldOf(instance)) f->BuildRenderData(context, *CachedObject(instance), transform);
        return;
    }
    BuildRenderObject(*context.pools, context.bitmaps, instance, transform, *CachedObject(instance),
                      &instance.drawnBounds);
}

namespace {

// An instance's device matrix, composed only when the pass needs it (for
// the instance or one below it that changed): a pass that finds nothing
// changed composes none.
struct DeviceMatrix {
    // The parents are linked through the stack frames of UpdateBounds, so a DeviceMatrix is valid
    // only during that recursion. The outermost one is created with `made` set, which ends the
    // chain in Get before its null parent is touched.
    const DeviceMatrix* parent = nullptr;
    const Matrix* own = nullptr;
    mutable Matrix value;
    mutable bool made = false;

    const Matrix& Get() const {
        if (!made) {
            value = MatrixConcat(*own, parent->Get());
            made = true;
        }
        return value;
    }
};

// A changed instance dirties two areas: where it was last drawn and where it lies now. Moved from
// x 0..10 to x 20..30, it repaints both, and the old one must be added before drawnBounds is
// overwritten. An instance that was not drawn since its last change has no old area to erase.
void UpdateBounds(const RenderContext& context, DisplayObject& instance, const DeviceMatrix& parent,
                  bool forced) {
    DeviceMatrix m{&parent, &instance.matrix};
    bool changed = forced || instance.dirty;
    if (changed) {
        DiscardRenderData(*context.pools, instance);
        if (instance.drawn) {
            context.AddDirty(instance.drawnBounds);
            instance.drawn = 0;
        }
        Rect bounds = CharacterBounds(instance);
        // Empty bounds stay an empty rectangle and are not put through the matrix. This is also
        // the only place that needs the composed matrix, so unchanged branches never call Get.
        instance.drawnBounds = bounds.IsEmpty() ? Rect{} : MatrixTransformRect(m.Get(), bounds);
        context.AddDirty(instance.drawnBounds);
        instance.dirty = 0;
    }
    // A change is forced on all descendants, since their device positions depend on this matrix
    // even when their own dirty flags are clear.
    for (DisplayObject* child = instance.firstChild; child; child = child->nextSibling)
        UpdateBounds(context, *child, m, changed);
}

}  // namespace

void UpdateAllBounds(const RenderContext& context) {
    DeviceMatrix view{nullptr, nullptr, context.view->viewMatrix, true};
    UpdateBounds(context, context.displayList->root, view, false);
}

// The view matrix stands directly above `top`, with no ancestors in between, which matches how
// RenderRows draws a startInstance. Forcing recomputes the subtree even when nothing in it is
// marked dirty.
void UpdateSubtreeBounds(const RenderContext& context, DisplayObject& top) {
    DeviceMatrix view{nullptr, nullptr, context.view->viewMatrix, true};
    UpdateBounds(context, top, view, true);
}

void RenderArea(const RenderContext& context, const Rect& pixelRect) {
    RenderRows(context, pixelRect, pixelRect.ymin);
}

// Renders one rectangle in a fixed order: attach and prepare the rasterizer, queue the background,
// the tree and the focus bars, then render. `firstRow` is the top row of the area this rectangle
// was cut from, so that slices of one area share a step origin.
void RenderRows(const RenderContext& context, const Rect& pixelRect, int32_t firstRow) {
    DeviceBitmap* bitmap = context.bitmap;
    if (!bitmap || !bitmap->bits) return;
    Rasterizer& r = *context.rasterizer;
    if (!r.AttachTarget(bitmap, &pixelRect, context.view->factor)) return;
    // For an area starting at row 100 with aa 4, the slice beginning at row 132 still gets origin
    // 400, the same as the first slice.
    r.stepOrigin = std::min(firstRow, pixelRect.ymin) * r.aa;
    r.smoothing = context.view->smoothing;
    r.PrepareFrame();
    // Begin expects an attached and prepared rasterizer, and has to run before the first layer is
    // queued or that layer would miss the record.
    bool banded = context.bands && context.bands->Begin(r);
    RenderObject background, bars;
    QueueBackground(context, background);
    AccumulatedTransform root{context.view->viewMatrix, ColorTransform()};
    DisplayObject& top = context.displayList->root;
    // A start instance is drawn with its own layer. Otherwise only the root's children are drawn,
    // and the root contributes just its visible flag.
    if (context.startInstance)
        DrawTree(context, *context.startInstance, root, nullptr);
    else if (top.visible)
        DrawChildren(context, top, root, nullptr);
    QueueFocusBars(context, bars);
    // Tests whether recording began, not whether it is still on: if it was given up midway, Finish
    // still has to make the main rasterizer render what it was handed.
    if (banded)
        context.bands->Finish(r);
    else
        r.RenderQueued();
    DrawDeviceFields(context, pixelRect);
    // The queued layers point into these two objects, so they can be released only after rendering
    // is done.
    ReleaseRenderObject(*context.pools, background);
    ReleaseRenderObject(*context.pools, bars);
}

namespace {

bool HasBitmap(const RenderContext& context) { return context.bitmap && context.bitmap->bits; }

// The bitmap's pixels a dirty rectangle (sub-pixels) touches.
Rect TouchedPixels(const RenderContext& context, const Rect& subPixels) {
    Rect pixels = context.view->DeviceToPixels(subPixels);
    // Sub-pixel edges that fall inside a pixel still touch it.
    pixels.xmax += 1;
    pixels.ymax += 1;
    // Growing by one pixel can push the rectangle past the bitmap's edge, so the clip has to come
    // last.
    return RectIntersect(pixels, {0, context.bitmap->width, 0, context.bitmap->height});
}

}  // namespace

// Runs the bounds pass, which clears the instances' dirty flags, but leaves the dirty list filled
// for the Redraw that follows. The answer is one rectangle around all dirty areas, so it can cover
// pixels that will not be repainted.
Rect PendingPixels(const RenderContext& context) {
    UpdateAllBounds(context);
    const DirtyList& dirty = *context.dirty;
    if (dirty.dirtyCount == 0 || !HasBitmap(context)) return Rect{};
    return TouchedPixels(context, dirty.dirtyBounds);
}

namespace {

// Rows of the first slice of a redraw with a deadline; later slices take as
// many rows as the time left allows at the pace measured so far.
constexpr int32_t FIRST_SLICE_ROWS = 32;
constexpr int32_t MIN_SLICE_ROWS = 16;

// Renders `pixels` in slices of rows until the deadline passes; returns the
// first row not rendered (pixels.ymax when all were). The first slice of a
// redraw is always rendered, so that every redraw gets further.
int32_t RenderSlices(const RenderContext& context, const Rect& pixels, int32_t firstRow,
                     const RedrawDeadline& deadline, bool firstOfRedraw) {
    const Clock& clock = *deadline.clock;
    int64_t start = clock.NowMs();
    int32_t rows = FIRST_SLICE_ROWS;
    const int32_t height = pixels.ymax - pixels.ymin;
    for (int32_t y = pixels.ymin; y < pixels.ymax;) {
        bool mustRender = firstOfRedraw && y == pixels.ymin;
        // The clock is checked only between slices, so a redraw can run past its deadline by the
        // slice in progress.
        if (!mustRender && clock.NowMs() >= deadline.atMs) return y;
        // The sum is taken in 64 bits, so a large row count cannot overflow before it is limited
        // to the area.
        int32_t end = int32_t(std::min<int64_t>(int64_t(y) + rows, pixels.ymax));
        RenderRows(context, Rect{pixels.xmin, pixels.xmax, y, end}, firstRow);
        y = end;
        // Counting at least 1 ms keeps the division below from dividing by zero when a slice takes
        // no measurable time.
        int64_t now = clock.NowMs(), spent = std::max<int64_t>(now - start, 1);
        // Rows done so far, times the time left, over the time spent. If the first 32 rows took 10
        // ms and 30 ms remain, the next slice gets 32 * 30 / 10 = 96 rows.
        int64_t pace = int64_t(y - pixels.ymin) * std::max<int64_t>(deadline.atMs - now, 0) / spent;
        // std::clamp needs its upper limit to be no lower than its lower one, hence the inner max:
        // an area 10 rows high clamps to 16..16, and `end` then stops at ymax.
        rows = int32_t(std::clamp<int64_t>(pace, MIN_SLICE_ROWS, std::max(height, MIN_SLICE_ROWS)));
    }
    return pixels.ymax;
}

}  // namespace

void RedrawCarry::Add(const Rect& area, int32_t firstRow) {
    if (count == CAPACITY) {
        // Full: the last entry grows to hold this one too.
        areas[count - 1] = RectUnion(areas[count - 1], area);
        // The merged area takes the smaller first row, so its step origin never lies below the top
        // of either part. The union may repaint pixels that neither area held, but it loses none.
        firstRows[count - 1] = std::min(firstRows[count - 1], firstRow);
        return;
    }
    areas[count] = area;
    firstRows[count] = firstRow;
    ++count;
}

Rect RedrawCarry::Bounds() const {
    Rect bounds;
    for (int i = 0; i < count; i++) bounds = RectUnion(bounds, areas[i]);
    return bounds;
}

// Gathers the carried areas and the new dirty rectangles into one work list, renders it until the
// deadline, and puts the rest back into the carry. Returns the bounds of what was painted, which
// is empty when nothing was.
Rect Redraw(const RenderContext& context, const RedrawDeadline& deadline) {
    UpdateAllBounds(context);
    DirtyList& dirty = *context.dirty;
    // What the last redraw did not reach goes first, then the dirty list.
    RedrawCarry work;
    if (deadline.carry) {
        work = *deadline.carry;
        // Emptied here because the loop below adds back whatever is still not reached; keeping the
        // old entries would paint them twice.
        deadline.carry->count = 0;
    }
    if (dirty.dirtyCount > 0 && HasBitmap(context)) {
        dirty.PrepareForRedraw();
        for (int i = 0; i < dirty.dirtyCount; i++) {
            Rect pixels = TouchedPixels(context, dirty.dirtyRects[i]);
            if (!pixels.IsEmpty()) work.Add(pixels, pixels.ymin);
        }
    }
    // With a bitmap present the work list already holds these areas in pixels, so the list can be
    // cleared before rendering starts.
    dirty.Clear();
    Rect painted;
    if (!HasBitmap(context)) return painted;
    bool stopped = false;
    for (int i = 0; i < work.count; i++) {
        const Rect& pixels = work.areas[i];
        // Without a clock there is no deadline to test, and without a carry there is nowhere to
        // keep a remainder, so every area is rendered whole.
        if (!deadline.clock || !deadline.carry) {
            RenderRows(context, pixels, work.firstRows[i]);
            painted = RectUnion(painted, pixels);
            continue;
        }
        int32_t first = work.firstRows[i];
        int32_t reached =
            stopped ? pixels.ymin : RenderSlices(context, pixels, first, deadline, painted.IsEmpty());
        if (reached > pixels.ymin)
            painted = RectUnion(painted, Rect{pixels.xmin, pixels.xmax, pixels.ymin, reached});
        if (reached < pixels.ymax) {
            stopped = true;
            // Stopping at row 64 of an area with rows 0..200 carries rows 64..200 with first row
            // 0, so the next redraw continues with the same step origin. Each work entry adds at
            // most one carry entry, so the emptied carry cannot overflow.
            deadline.carry->Add(Rect{pixels.xmin, pixels.xmax, reached, pixels.ymax}, first);
        }
    }
    return painted;
}

// Casts a ray from the point against the instance's cached edges, building them if needed. The
// point must be in the sub-pixel device space of drawnBounds, and the bounds pass must have run,
// since the quick rejection depends on it.
bool HitShape(const RenderContext& context, DisplayObject& instance,
              const AccumulatedTransform& transform, Point point) {
    if (!RectContainsPoint(instance.drawnBounds, point)) return false;
    BuildRenderData(context, instance, transform);
    const RenderObject* object = CachedObject(instance);
    if (!object) return false;
    // Parity per fill for toggle rules, a winding sum for the winding rule.
    struct Count {
        const FillStyle* fill;
        int32_t value;
    };
    Count counts[32] = {};
    int used = 0;
    // Two toggle crossings of one fill go 1, then 0, and leave the point outside. Under the
    // winding rule, +1 and -1 cancel, while +1 and +1 give 2, which is inside. A null fill is the
    // empty side of an edge and is not counted.
    auto bump = [&](const FillStyle* fill, int32_t by, bool toggle) {
        if (!fill) return;
        for (int i = 0; i < used; i++)
            if (counts[i].fill == fill) {
                counts[i].value = toggle ? counts[i].value ^ 1 : counts[i].value + by;
                return;
            }
        if (used < 32) counts[used++] = {fill, toggle ? 1 : by};
    };
    for (const EdgeRecord* e = object->edges; e; e = e->next) {
        // The range is half open so that a shared end point counts once: with edges over y 10..20
        // and 20..30, a point at y 20 meets only the second.
        if (point.y < e->y0 || point.y >= e->y1) continue;
        CurveSegment segment = e->straight ? MakeLine({e->x0, e->y0}, {e->x1, e->y1})
                                           : MakeCurve({e->x0, e->y0}, {e->cx, e->cy}, {e->x1, e->y1});
        if (RayCrossings(segment, point) == 0) continue;
        // A two-sided edge separates two fills, so crossing it leaves one and enters the other,
        // and both parities flip.
        if (e->rule == EDGE_TWO_SIDED) {
            bump(e->fill0, 1, true);
            bump(e->fill1, 1, true);
        } else if (e->rule == EDGE_TOGGLE) {
            bump(e->fill0, 1, true);
        } else {
            bump(e->fill0, e->direction, false);
        }
    }
    for (int i = 0; i < used; i++)
        if (counts[i].value != 0) return true;
    return false;
}

// Each later hit replaces the earlier one, and the walk goes in drawing order, parent before
// children, so the result is the topmost instance under the point. `force` lets a hidden starting
// instance be tested but is not passed on, so hidden descendants stay unhittable.
DisplayObject* HitTree(const RenderContext& context, DisplayObject& instance,
                       const AccumulatedTransform& parent, Point point, bool force) {
    if (!instance.visible && !force) return nullptr;
    AccumulatedTransform transform = ChildTransform(parent, instance);
    DisplayObject* result = HitShape(context, instance, transform, point) ? &instance : nullptr;
    DisplayObject* child = instance.firstChild;
    while (child) {
        if (child->clipDepth != 0) {
            AccumulatedTransform maskTransform = ChildTransform(transform, *child);
            bool inside = HitShape(context, *child, maskTransform, point);
            int32_t clipDepth = int32_t(child->clipDepth);
            child = child->nextSibling;
            // Outside the mask, the siblings it covers are skipped: with clip depth 5, those at
            // depths 3 and 5 are passed over and the one at 7 is tested. Inside it, they are
            // tested as usual. The mask itself is never returned as a hit.
            if (!inside)
                while (child && child->depth <= clipDepth) child = child->nextSibling;
            continue;
        }
        if (DisplayObject* hit = HitTree(context, *child, transform, point, false)) result = hit;
        child = child->nextSibling;
    }
    return result;
}

}  // namespace qvz

// Rasterizer: renders the queued edges and fills of one update into a
// DeviceBitmap, one sub-scanline at a time. Each queued object is a layer;
// fills sort by id (layer above style number), the top opaque visible fill
// hides what lies below, and clipped fills show only where their masks are
// active. With anti-aliasing factor 2 or 4 each pixel is the box-filtered
// average of its aa x aa samples: intervals of constant colour add into
// per-pixel sums, intervals with gradient or bitmap fills are gathered in
// coverage runs, and both are resolved when the row's last sub-scanline is
// done.
#pragma once

#include <cstdint>

#include "geom/block_array.h"
#include "geom/pool.h"
#include "geom/types.h"
#include "render/active_layers.h"
#include "render/device_bitmap.h"
#include "render/dither.h"
#include "render/edge_record.h"
#include "render/fill_style.h"
#include "render/span_blend.h"

namespace qvz {

constexpr int32_t SPAN_CHUNK = 256;
constexpr int32_t RUN_FILL_SLOTS = 12;
constexpr int32_t STACK_FILL_SLOTS = 255;

class Rasterizer;
using SpanReadFn = void (*)(Rasterizer& r, int32_t x0, int32_t x1, SpanPixel* span);
using SpanWriteFn = void (*)(Rasterizer& r, int32_t x0, int32_t x1, const SpanPixel* span);
// Called every 32 sub-scanlines so that sound keeps playing in long renders.
using RenderServiceFn = void (*)(void* context);

struct ActiveEdge;
struct CoverageRun;
struct LaneSums;

struct GradientRamp {
    uint8_t entries[257][4];  // blue, green, red, alpha, premultiplied
};

class Rasterizer {
public:
    Rasterizer();
    ~Rasterizer();
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;

    // Binds the target (null: detach); updateRect in pixels (xmax, ymax
    // exclusive) or null for the whole bitmap; factor 1, 2, 4 or 0 to keep.
    // False when the bitmap's format has no span writers.
    bool AttachTarget(DeviceBitmap* bitmap, const Rect* updateRect, int32_t factor);
    void PrepareFrame();
    // Buckets the object's edges and stamps its fills; returns the new layer
    // counter.
    uint32_t QueueObject(EdgeRecord* edges, FillStyle* fills, const FillStyle* clipRef);
    void RenderQueued();
    void FlushQueued();

    // Vector blend on or off; off is always available.
    void UseVectorBlend(bool on);

    int32_t aa = 1;
    int32_t aaShift = 0;
    int32_t spanMode = 1;
    uint32_t layer = 0;

    DeviceBitmap* target = nullptr;
    uint8_t* bits = nullptr;
    int32_t stride = 0;
    int32_t height = 0;
    bool bottomUp = false;
    int32_t xOffset = 0;
    int32_t format = FORMAT_32;

    int32_t rowIndex = 0;
    uint8_t* rowPointer = nullptr;
    int32_t pixelRow = 0;

    Rect clip;     // pixels
    Rect subClip;  // sub-pixels
    // The sub-scanline a render of the whole update would start at, set
    // after AttachTarget when this rasterizer renders only a band of it (it
    // defaults to the clip's top): curved edges that begin above the band
    // are stepped from there row by row, so that their rounding is the
    // whole render's.
    int32_t stepOrigin = 0;

    bool pending = false;
    bool readBack = false;
    // Bitmap fills may be smoothed (anti-aliasing on and not suppressed).
    bool smoothing = false;

    SpanReadFn readSpan = nullptr;
    SpanReadFn targetRead = nullptr;
    SpanWriteFn writeSpan = nullptr;
    const BlendOps* blend = nullptr;

    RenderServiceFn service = nullptr;
    void* serviceContext = nullptr;

    ChunkPool edgePool;
    ChunkPool runPool;
    ChunkPool rampPool;
    ChunkPool lookupPool;  // colour lookup tables of bitmap fills

    // The error of the diffusing palette writers (span mode 2): taken on
    // first use in a render pass, advanced with every row, released when the
    // pass ends.
    ErrorDiffusionRows diffusion;
    bool KeepsErrorRows() const { return format <= FORMAT_INDEX8 && spanMode == 2; }

    void SelectRow(int32_t y);

private:
    void InsertEdges(int32_t y);
    void LinkNear(ActiveEdge* a, ActiveEdge* last);
    void LinkSorted(ActiveEdge* a, ActiveEdge* last);
    ActiveEdge* SkipFromHead(int32_t x) const;
    void LinkAfter(ActiveEdge* a, ActiveEdge* p);
    void SortEdges();
    void MoveLeftIntoPlace(ActiveEdge* e);
    void GrowEdgeIndex(int32_t edges);
    void ProcessScanline(int32_t y);
    void ApplyCrossing(ActiveEdge& edge, int32_t x);
    void Toggle(FillStyle* fill, int32_t x);
    void Wind(FillStyle* fill, int32_t direction, int32_t x);
    bool ChangeVisible(const FillStyle* fill) const;
    bool PlaceByLayer(const FillStyle* fill, FillStyle*& above) const;
    void Insert(FillStyle* fill, int32_t x);
    void Remove(FillStyle* fill, int32_t x);
    int32_t CollectVisible(FillStyle** out, int32_t slots) const;
    // The visible fills as CollectVisible gives them with `slots` slots, from
    // the window kept since the last emission when it still holds.
    struct StackWindow;
    const StackWindow& VisibleWindow(int32_t slots);
    void NoteListChange(const FillStyle* fill);
    bool OnlyTranslucentAboveTail() const;
    void Emit(int32_t x);
    void EmitDirect(int32_t xa, int32_t xb);
    void EmitCoverage(int32_t xa, int32_t xb);
    CoverageRun* SplitRun(CoverageRun* run, int32_t x);
    void ResolveRow(int32_t pixelY);
    void AddCoverage(int32_t pixel, const LaneSums& color, int32_t weight);
    void ChangeColorAt(int32_t x, SpanPixel color);
    void ReserveRowSums(int32_t pixels);
    void ReleaseRowSums();
    void WriteCoverage();
    void Touch(int32_t i) { touched_[i >> 6] |= uint64_t(1) << (i & 63); }
    void FreeRuns();
    void StepEdge(ActiveEdge& edge, int32_t y);
    void StepInsertedCurve(ActiveEdge& edge, int32_t y0, int32_t y);
    void FreeActiveEdges();
    // Empties the active fill list (fills are only borrowed for one render).
    void ClearActiveFills();

    // The edges that start at each sub-scanline of the clip, from
    // subClip.ymin (empty: nothing can be queued).
    BlockArray<EdgeRecord*> buckets_;
    int32_t bucketsWanted_ = 0;
    ActiveEdge* activeEdges_ = nullptr;
    // The skip index over the active list as stepped: every
    // EDGE_INDEX_STEP-th edge in list order with the greatest x of the edges
    // between the head and it. Insertions use it to start their walks
    // further in; when the list stayed sorted (stepSorted_) the entries are
    // in x order too.
    struct EdgeIndexEntry {
        ActiveEdge* edge;
        int32_t maxBefore;
    };
    static constexpr int32_t EDGE_INDEX_STEP = 8;
    bool stepSorted_ = true;
    // A step fills the index and the notes only within their reserved room.
    BlockArray<EdgeIndexEntry> edgeIndex_;
    // The edges the last step left of an edge of greater x, in list order:
    // the only ones the sort moves (moversNoted_: all of them are noted).
    BlockArray<ActiveEdge*> movers_;
    bool moversNoted_ = true;
    FillStyle* activeFills_ = nullptr;
    // The last fill of the active list and how many of its fills are not
    // translucent: they let walks that could only end at the list's end
    // skip the fills in between.
    FillStyle* activeTail_ = nullptr;
    int32_t activeOpaque_ = 0;
    // The layer index of the active fill list, usable in a render when its
    // room was granted (layersReady_); otherwise insertions walk the list.
    ActiveLayers layers_;
    bool layersReady_ = false;
    // On for a sub-scanline when the one before had a list deeper than a
    // short walk pays for (deepest_, the most fills active at once).
    bool useLayers_ = false;
    int32_t activeDepth_ = 0;
    int32_t deepest_ = 0;
    // Objects queued since PrepareFrame, at most the 65536 layers of an id.
    uint32_t layersQueued_ = 0;
    // The visible fills of the last emission, kept while the active list
    // changes only where they stay the same: the window is full and every
    // change since was a plain translucent fill strictly between its last
    // two entries (below the top ones, above the bottom one), which neither
    // joins the top nor ends the walk. `constant`: the window paints one
    // colour, `color` (coverage sums: no fill varies by pixel; direct: solid
    // fills over an opaque bottom).
    struct StackWindow {
        FillStyle* fills[STACK_FILL_SLOTS];
        int32_t count = 0;
        int32_t slots = 0;
        bool valid = false;
        bool constant = false;
        SpanPixel color;
    };
    StackWindow window_;
    int32_t previousX_ = 0;
    CoverageRun* runs_ = nullptr;
    // Coverage sums of the pixel row, four 16-bit lanes (blue, green, red,
    // alpha) each: point sums per pixel from clip.xmin, added by the
    // coverage runs, and colour changes per sub-pixel from subClip.xmin.
    // An interval of one colour adds its colour where it starts and takes it
    // off where it ends, so a running sum over the changes gives every
    // sample's colour. A pixel's sum is at most 16 samples of 255 and a
    // change at most 4 of 255 either way, so every entry fits in 16 bits.
    // The three arrays are reserved all or none (touched_ empty: none).
    BlockArray<int16_t> pointSums_;
    BlockArray<int16_t> changeSums_;
    // The colour the intervals of this sub-scanline add from the last change on.
    SpanPixel openColor_;
    // One bit per pixel of the sums that holds an entry in this row.
    BlockArray<uint64_t> touched_;
    CoverageRun* runCursor_ = nullptr;
};

// Writes `color` over pixels [x0, x1) of the current row.
void WriteColorSpan(Rasterizer& r, int32_t x0, int32_t x1, SpanPixel color);

// Composes a stack of fills (top first) over pixels [x0, x1) of the current
// row and writes them.
void ComposeStack(Rasterizer& r, FillStyle* const* stack, int32_t count, int32_t x0, int32_t x1);

}  // namespace qvz

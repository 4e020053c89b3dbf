// The scanline rasterizer. Per sub-scanline: new edges enter the active list
// from their bucket, the list is sorted by x, and each crossing updates the
// active fill list (ordered by id, highest first). Before a visible change
// the interval since the previous crossing is painted (factor 1), or, with
// factor 2 or 4, noted as a colour change at its start in the pixel row's
// coverage sums when its stack has one colour everywhere and recorded into
// coverage runs when it holds a gradient; both are resolved once the row's
// last sub-scanline is done. The sums give each pixel the same value as
// accumulating its samples one by one. On deep fill lists a layer index
// finds each insertion's place, and the visible fills of an emission are
// kept while later crossings leave them as they are.
#include "render/rasterizer.h"

#include <algorithm>
#include <cstring>

#include "render/bitmap_sampler.h"
#include "render/span_formats.h"

namespace qvz {

struct ActiveEdge {
    ActiveEdge* prev;
    ActiveEdge* next;
    int32_t x;
    int32_t y1;
    FillStyle* fill0;
    FillStyle* fill1;
    int8_t direction;
    uint8_t rule;
    bool curve;
    bool exact;
    // The sort may have to move this edge (see SortEdges).
    bool sortPending;
    int32_t stepsLeft;
    // 16.16 position and steps; 64 bits because long or flat edges overflow 32.
    int64_t fx;
    int64_t fy;
    int64_t dx;
    int64_t dy;
    int64_t ddx;
    int64_t ddy;
};

struct RunRecord {
    uint8_t count;
    FillStyle* fills[RUN_FILL_SLOTS];
};

// Four lanes of colour sums (blue, green, red, alpha); signed so that the
// sums of the runs keep the same arithmetic as the change sums.
struct LaneSums {
    int32_t blue = 0, green = 0, red = 0, alpha = 0;

    void Add(SpanPixel c, int32_t weight) {
        blue += c.blue * weight;
        green += c.green * weight;
        red += c.red * weight;
        alpha += c.alpha * weight;
    }
};

struct CoverageRun {
    CoverageRun* next;
    int32_t x0;
    int32_t x1;
    uint8_t recorded;
    uint8_t kinds;
    bool uniform;
    bool translucent;
    RunRecord subs[4];
};

namespace {

constexpr int32_t CLIP_CHAIN_LIMIT = 256;
// Walks of this many fills from the head of the active list are taken as
// they are (most lists are short, or hide the change at their head); the
// layer index answers for places further down.
constexpr int32_t SHORT_WALK = 8;
// Lists no deeper than this keep to the walks: keeping the index costs more.
constexpr int32_t DEEP_ACTIVE_LIST = 32;

void AddLanes(int16_t* lanes, const LaneSums& c, int32_t weight) {
    lanes[0] = int16_t(lanes[0] + c.blue * weight);
    lanes[1] = int16_t(lanes[1] + c.green * weight);
    lanes[2] = int16_t(lanes[2] + c.red * weight);
    lanes[3] = int16_t(lanes[3] + c.alpha * weight);
}

uint16_t Saturate16(int32_t v) { return uint16_t(int16_t(std::clamp(v, -32768, 32767))); }

int32_t Round16(int64_t v) { return int32_t((v + 0x8000) >> 16); }

// Rounded n / d, halves away from zero; d != 0.
int64_t RoundedDivide(int64_t n, int64_t d) {
    bool negative = (n < 0) != (d < 0);
    uint64_t un = uint64_t(n < 0 ? -n : n), ud = uint64_t(d < 0 ? -d : d);
    uint64_t q = (un + ud / 2) / ud;
    return negative ? -int64_t(q) : int64_t(q);
}

bool ClipActive(const FillStyle* ref) {
    const FillStyle* root = ClipRoot();
    for (int32_t hops = 0; ref && ref != root && hops < CLIP_CHAIN_LIMIT; ++hops) {
        if (ref->activeCount == 0) return false;
        ref = ref->clipRef;
    }
    return ref == nullptr || ref == root;
}

SpanPixel FillColorAt(FillStyle& fill, int32_t x, int32_t row) {
    if (!fill.pixelColor) return fill.color;
    uint32_t key = uint32_t(row) << 16 | uint16_t(x);
    if (fill.cacheKey != key) {
        fill.pixelColor(fill, x, fill.cachedColor);
        fill.cacheKey = key;
    }
    return fill.cachedColor;
}

SpanPixel RecordColor(const CoverageRun& run, const RunRecord& rec, int32_t x, int32_t row) {
    if (!run.translucent) return FillColorAt(*rec.fills[0], x, row);
    SpanPixel c = FillColorAt(*rec.fills[rec.count - 1], x, row);
    for (int32_t i = rec.count - 2; i >= 0; --i) c = BlendPixel(FillColorAt(*rec.fills[i], x, row), c);
    return c;
}

LaneSums StackColor(const CoverageRun& run, int32_t x, int32_t row) {
    LaneSums sum;
    if (run.uniform) {
        sum.Add(RecordColor(run, run.subs[0], x, row), run.recorded);
        return sum;
    }
    for (int32_t k = 0; k < run.recorded; ++k) sum.Add(RecordColor(run, run.subs[k], x, row), 1);
    return sum;
}

// A stack whose fills are the same colour at every pixel, folded bottom up.
bool ConstantStackColor(FillStyle* const* stack, int32_t n, SpanPixel& out) {
    for (int32_t i = 0; i < n; ++i) {
        if (stack[i]->pixelColor) return false;
    }
    SpanPixel c = stack[n - 1]->color;
    for (int32_t i = n - 2; i >= 0; --i) c = BlendPixel(stack[i]->color, c);
    out = c;
    return true;
}

}  // namespace

void WriteColorSpan(Rasterizer& r, int32_t x0, int32_t x1, SpanPixel color) {
    SpanPixel span[SPAN_CHUNK];
    for (int32_t cx = x0; cx < x1; cx += SPAN_CHUNK) {
        int32_t end = std::min(x1, cx + SPAN_CHUNK);
        FillSpan(span, end - cx, color);
        r.writeSpan(r, cx, end, span);
    }
}

void ComposeStack(Rasterizer& r, FillStyle* const* stack, int32_t count, int32_t x0, int32_t x1) {
    SpanPixel span[SPAN_CHUNK];
    FillStyle* bottom = stack[count - 1];
    for (int32_t cx = x0; cx < x1; cx += SPAN_CHUNK) {
        int32_t end = std::min(x1, cx + SPAN_CHUNK);
        int32_t i = count - 1;
        if (bottom->transparent) {
            r.readSpan(r, cx, end, span);
        } else if (bottom->kind == FillKind::Solid) {
            SpanPixel c = bottom->color;
            for (--i; i >= 0 && stack[i]->kind == FillKind::Solid; --i) c = BlendPixel(stack[i]->color, c);
            FillSpan(span, end - cx, c);
        }
        for (; i >= 0; --i) stack[i]->compositeSpan(*stack[i], cx, end, span);
        r.writeSpan(r, cx, end, span);
    }
}

Rasterizer::Rasterizer()
    : blend(VectorBlendSupported() ? &VectorBlendOps() : &ScalarBlendOps()),
      edgePool(sizeof(ActiveEdge), 64, true),
      runPool(sizeof(CoverageRun), 128, true),
      rampPool(sizeof(GradientRamp), 16, false),
      lookupPool(sizeof(ColorLookupTable), 8, false) {}

Rasterizer::~Rasterizer() {
    FreeActiveEdges();
    FreeRuns();
    ReleaseErrorRows(diffusion);
}

// The sums of one pixel row: point sums per pixel, colour changes per
// sub-pixel (one more than the sub-pixel width, for a change at the right
// edge) and the touched bits. All or nothing.
void Rasterizer::ReserveRowSums(int32_t pixels) {
    size_t points = 4 * size_t(pixels);
    size_t changes = points * size_t(aa);
    if (!touched_.Empty() && points <= pointSums_.Count() && changes <= changeSums_.Count()) return;
    ReleaseRowSums();
    size_t words = (size_t(pixels) + 63) >> 6;
    if (!pointSums_.Resize(points) || !changeSums_.Resize(changes) || !touched_.Resize(words)) ReleaseRowSums();
}

void Rasterizer::ReleaseRowSums() {
    pointSums_.Free();
    changeSums_.Free();
    touched_.Free();
}

void Rasterizer::UseVectorBlend(bool on) {
    blend = on && VectorBlendSupported() ? &VectorBlendOps() : &ScalarBlendOps();
}

bool Rasterizer::AttachTarget(DeviceBitmap* bitmap, const Rect* updateRect, int32_t factor) {
    if (factor == 1 || factor == 2 || factor == 4) {
        aa = factor;
        aaShift = factor == 4 ? 2 : factor == 2 ? 1 : 0;
        spanMode = factor > 1 ? 2 : 1;
    }
    readBack = false;
    target = nullptr;
    ReleaseErrorRows(diffusion);
    buckets_.Clear();
    bucketsWanted_ = 0;
    const SpanFormatOps* ops = bitmap ? SpanFormatFor(bitmap->format) : nullptr;
    if (!bitmap || !ops || !bitmap->bits) return bitmap == nullptr;
    target = bitmap;
    bits = bitmap->bits;
    stride = bitmap->stride;
    height = bitmap->height;
    bottomUp = bitmap->bottomUp;
    xOffset = bitmap->xOffset;
    format = bitmap->format;
    targetRead = ops->readSpan;
    writeSpan = ops->writeSpan;
    clip = Rect{0, bitmap->width, 0, bitmap->height};
    if (updateRect && !updateRect->IsEmpty()) {
        clip.xmin = std::max(clip.xmin, updateRect->xmin);
        clip.xmax = std::min(clip.xmax, updateRect->xmax);
        clip.ymin = std::max(clip.ymin, updateRect->ymin);
        clip.ymax = std::min(clip.ymax, updateRect->ymax);
    }
    if (clip.xmax < clip.xmin) clip.xmax = clip.xmin;
    if (clip.ymax < clip.ymin) clip.ymax = clip.ymin;
    subClip = Rect{clip.xmin * aa, clip.xmax * aa, clip.ymin * aa, clip.ymax * aa};
    stepOrigin = subClip.ymin;
    // Buckets and row sums are sized by PrepareFrame; nothing is queued before it.
    bucketsWanted_ = clip.xmax > clip.xmin ? subClip.ymax - subClip.ymin + 1 : 0;
    return true;
}

void Rasterizer::PrepareFrame() {
    // Larger buckets replace the old ones, which hold nothing worth copying.
    if (size_t(bucketsWanted_) > buckets_.Capacity()) buckets_.Free();
    buckets_.Clear();
    buckets_.Resize(size_t(bucketsWanted_));  // all empty; none when refused
    if (aa > 1 && !buckets_.Empty()) {
        ReserveRowSums(clip.xmax - clip.xmin + 2);
    }
    std::fill(touched_.begin(), touched_.end(), 0);
    std::fill(pointSums_.begin(), pointSums_.end(), 0);
    std::fill(changeSums_.begin(), changeSums_.end(), 0);
    FreeActiveEdges();
    FreeRuns();
    pending = false;
    layer = 0;
    layersQueued_ = 0;
}

uint32_t Rasterizer::QueueObject(EdgeRecord* edges, FillStyle* fills, const FillStyle* clipRef) {
    for (FillStyle* f = fills; f; f = f->next) {
        f->id = layer | (f->id & 0xFFFFu);
        f->clipRef = clipRef;
    }
    const int32_t bucketCount = int32_t(buckets_.Count());
    for (EdgeRecord* e = edges; e && bucketCount > 0; e = e->next) {
        if (e->y0 > subClip.ymax || e->y1 <= subClip.ymin) continue;
        int32_t index = std::max(e->y0 - subClip.ymin, 0);
        if (index >= bucketCount) continue;
        e->bucketLink = buckets_[index];
        buckets_[index] = e;
    }
    pending = true;
    layer += 0x10000;
    if (layersQueued_ < 0x10000) ++layersQueued_;
    return layer;
}

void Rasterizer::FlushQueued() {
    if (!pending) return;
    RenderQueued();
    PrepareFrame();
    readBack = true;
}

void Rasterizer::SelectRow(int32_t y) {
    pixelRow = y;
    rowIndex = bottomUp ? height - y - 1 : y;
    rowPointer = bits + ptrdiff_t(rowIndex) * stride;
    AdvanceErrorRows(diffusion);
}

void Rasterizer::ClearActiveFills() {
    for (FillStyle* f = activeFills_; f; f = f->activeLink) {
        f->activeCount = 0;
        if (useLayers_) layers_.Empty(layers_.LayerOf(f));
    }
    activeFills_ = nullptr;
    activeTail_ = nullptr;
    activeOpaque_ = 0;
    activeDepth_ = 0;
    window_.valid = false;
}

// True when the active list holds no fill that is not translucent, or only
// its last one: a walk down the list then never stops before its end.
bool Rasterizer::OnlyTranslucentAboveTail() const {
    return activeOpaque_ == 0 || (activeOpaque_ == 1 && !activeTail_->transparent);
}

void Rasterizer::RenderQueued() {
    if (target && !buckets_.Empty()) {
        readSpan = readBack ? targetRead : ReadWhiteSpan;
        layersReady_ = layers_.Reserve(layersQueued_);
        useLayers_ = false;
        deepest_ = 0;
        for (int32_t y = subClip.ymin; y < subClip.ymax; ++y) {
            InsertEdges(y);
            ProcessScanline(y);
            if (aa > 1 && (y & (aa - 1)) == aa - 1) ResolveRow(y >> aaShift);
            if (service && (y & 31) == 0) service(serviceContext);
        }
    }
    // The last row's fills leave the list now: their owners may free them
    // before the next frame, which would otherwise walk them.
    ClearActiveFills();
    FreeActiveEdges();
    FreeRuns();
    ReleaseErrorRows(diffusion);
}

// ---- active edges ----

// Links the edges that start at sub-scanline y into the active list, each
// next to the previously inserted one (see LinkNear), and sorts the list.
void Rasterizer::InsertEdges(int32_t y) {
    int32_t index = y - subClip.ymin;
    ActiveEdge* last = nullptr;
    bool inClip = index >= 0 && size_t(index) < buckets_.Count();
    for (EdgeRecord* e = inClip ? buckets_[size_t(index)] : nullptr; e; e = e->bucketLink) {
        auto* a = static_cast<ActiveEdge*>(PoolAlloc(edgePool));
        if (!a) break;
        a->y1 = e->y1;
        a->fill0 = e->fill0;
        a->fill1 = e->fill1;
        a->direction = e->direction;
        a->rule = e->rule;
        a->curve = !e->straight;
        a->exact = aa == 1;
        int64_t rows = int64_t(e->y1) - e->y0;
        if (!a->curve) {
            a->dx = ((int64_t(e->x1) - e->x0) * 65536) / rows;
            a->fx = int64_t(e->x0) * 65536 + (int64_t(y) - e->y0) * a->dx;
            a->x = Round16(a->fx);
        } else {
            int64_t n = 2 * rows;
            int64_t h = (int64_t(1) << 24) / n;
            int64_t hh = h * h;
            int64_t h2 = (hh >> 24) + ((hh >> 23) & 1);
            a->dx = h * 2 * (int64_t(e->cx) - e->x0);
            a->dy = h * 2 * (int64_t(e->cy) - e->y0);
            a->ddx = 2 * (int64_t(e->x0) - 2 * int64_t(e->cx) + e->x1) * h2;
            a->ddy = 2 * (int64_t(e->y0) - 2 * int64_t(e->cy) + e->y1) * h2;
            a->fx = int64_t(e->x0) * 65536;
            a->fy = int64_t(e->y0) * 65536;
            a->stepsLeft = int32_t(n);
            a->x = e->x0;
            if (y > e->y0) StepInsertedCurve(*a, e->y0, y);
        }
        if (stepSorted_) {
            LinkSorted(a, last);
            a->sortPending = false;
        } else {
            LinkNear(a, last);
            a->sortPending = a->prev && a->prev->sortPending;
        }
        last = a;
    }
    if (!stepSorted_) SortEdges();
}

// Walks from the previously inserted edge (or the head) right past edges of
// smaller x or left past edges of greater x, and links the edge there.
void Rasterizer::LinkNear(ActiveEdge* a, ActiveEdge* last) {
    a->prev = a->next = nullptr;
    if (!activeEdges_) {
        activeEdges_ = a;
        return;
    }
    ActiveEdge* p = last ? last : activeEdges_;
    if (p->x < a->x) {
        if (!last) p = SkipFromHead(a->x);
        while (p->next && p->next->x < a->x) p = p->next;
        LinkAfter(a, p);
    } else {
        while (p->prev && p->prev->x > a->x) p = p->prev;
        LinkAfter(a, p->prev);
    }
}

// Where the walk from the head past edges of x below `x` gets to, as far as
// the skip index tells: every edge between the head and the entry it
// returns the predecessor of lies left of x. The index reflects the list as
// stepped, before any insertion.
ActiveEdge* Rasterizer::SkipFromHead(int32_t x) const {
    int32_t lo = 1, hi = int32_t(edgeIndex_.Count());
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        if (edgeIndex_[mid].maxBefore < x) lo = mid + 1; else hi = mid;
    }
    return lo > 1 ? edgeIndex_[lo - 1].edge->prev : activeEdges_;
}

// LinkNear on a list already sorted by x, where its walk has a known end:
// before every edge of a's x when the walk goes right (a is the first edge,
// or the last one lies left of a), after every edge of a's x when it goes
// left past greater x, and just before the last edge when both share x.
// The skip index of the active list finds the first two without the walk;
// when the last edge lies left of a, the walk starts there if that is
// further in, so a bucket of edges in x order links in linear time.
void Rasterizer::LinkSorted(ActiveEdge* a, ActiveEdge* last) {
    if (last && last->x == a->x) {
        LinkAfter(a, last->prev);
        return;
    }
    bool after = last && last->x > a->x;  // after every edge of a's x
    auto before = [a, after](const ActiveEdge* p) { return after ? p->x <= a->x : p->x < a->x; };
    // The last indexed edge that lies before a's place; the index is sorted.
    int32_t lo = 0, hi = int32_t(edgeIndex_.Count());
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        if (before(edgeIndex_[mid].edge)) lo = mid + 1; else hi = mid;
    }
    ActiveEdge* p = lo > 0 ? edgeIndex_[lo - 1].edge : nullptr;
    // The list is sorted, so every edge up to the last one lies before a's
    // place too; the index entry of greater x is the further one.
    if (last && !after && (!p || last->x > p->x)) p = last;
    if (!p) {
        if (!activeEdges_ || !before(activeEdges_)) {
            LinkAfter(a, nullptr);
            return;
        }
        p = activeEdges_;
    }
    while (p->next && before(p->next)) p = p->next;
    LinkAfter(a, p);
}

// Links a after p (null: at the head).
void Rasterizer::LinkAfter(ActiveEdge* a, ActiveEdge* p) {
    a->prev = p;
    a->next = p ? p->next : activeEdges_;
    if (a->next) a->next->prev = a;
    if (p) p->next = a; else activeEdges_ = a;
}

// The stable insertion sort of the list (each edge, in list order, moves
// left past the edges of greater x), visiting only edges it may move. An
// edge moves exactly when an edge before it lies right of it. The step
// notes those; a new edge can only be one when linked right after one (it
// lies right of the edge before it), and it is then marked pending too;
// linking never makes other edges move. So the edges to visit, in list
// order, are each noted edge followed by the pending new edges linked
// behind it. Without the notes every edge is visited.
void Rasterizer::SortEdges() {
    if (moversNoted_) {
        for (ActiveEdge* e : movers_) {
            ActiveEdge* behind = e->next;
            e->sortPending = false;
            MoveLeftIntoPlace(e);
            while (behind && behind->sortPending) {
                ActiveEdge* next = behind->next;
                behind->sortPending = false;
                MoveLeftIntoPlace(behind);
                behind = next;
            }
        }
        return;
    }
    if (!activeEdges_) return;
    for (ActiveEdge* e = activeEdges_->next; e;) {
        ActiveEdge* next = e->next;
        MoveLeftIntoPlace(e);
        e = next;
    }
}

void Rasterizer::MoveLeftIntoPlace(ActiveEdge* e) {
    ActiveEdge* p = e->prev;
    if (!p || p->x <= e->x) return;
    p->next = e->next;
    if (e->next) e->next->prev = p;
    while (p->prev && p->prev->x > e->x) p = p->prev;
    e->next = p;
    e->prev = p->prev;
    if (p->prev) p->prev->next = e; else activeEdges_ = e;
    p->prev = e;
}

// A curve that began at y0 above sub-scanline y: one step to the render's
// first row, then, for exact edges, one step a row as the scanlines above
// would have taken them (an exact step's rounding depends on where the step
// before it ended).
void Rasterizer::StepInsertedCurve(ActiveEdge& a, int32_t y0, int32_t y) {
    int32_t first = std::clamp(stepOrigin, y0, y);
    if (!a.exact) first = y;
    if (first > y0) StepEdge(a, first);
    for (int32_t row = first + 1; row <= y; ++row) StepEdge(a, row);
}

void Rasterizer::StepEdge(ActiveEdge& a, int32_t y) {
    if (!a.curve) {
        a.fx += a.dx;
        a.x = Round16(a.fx);
        return;
    }
    int64_t target16 = int64_t(y) << 16;
    int64_t xBefore = a.fx, yBefore = a.fy;
    bool stepped = false;
    while (a.fy < target16 && a.stepsLeft >= 0) {
        a.fy += a.dy >> 8;
        a.dy += a.ddy;
        a.fx += a.dx >> 8;
        a.dx += a.ddx;
        --a.stepsLeft;
        stepped = true;
    }
    int64_t x = a.fx;
    if (a.exact && stepped && a.fy != yBefore) {
        x += RoundedDivide((target16 - a.fy) * (a.fx - xBefore), a.fy - yBefore);
    }
    a.x = Round16(x);
}

void Rasterizer::FreeActiveEdges() {
    while (activeEdges_) {
        ActiveEdge* next = activeEdges_->next;
        PoolFree(edgePool, activeEdges_);
        activeEdges_ = next;
    }
    stepSorted_ = true;
    edgeIndex_.Clear();
    movers_.Clear();
    moversNoted_ = true;
}

// Room for indexing and noting `edges` edges from the next sub-scanline on;
// without it the index and the notes stay as they are (insertions then walk
// further, the sort visits every edge).
void Rasterizer::GrowEdgeIndex(int32_t edges) {
    BlockArray<EdgeIndexEntry> index;
    if (index.Reserve(size_t(edges / EDGE_INDEX_STEP * 2 + 16))) edgeIndex_ = std::move(index);
    if (size_t(edges) > movers_.Capacity()) {
        BlockArray<ActiveEdge*> notes;
        if (notes.Reserve(size_t(edges) * 2 + 16)) {
            movers_ = std::move(notes);
            moversNoted_ = false;  // this step's notes are gone
        }
    }
}

// ---- crossings and the active fill list ----

// The per-crossing path (rule handlers, emission, accumulation) is inlined
// here: it runs once for every edge on every sub-scanline.
// Crossings in list order; then every edge steps to the next sub-scanline.
// Stepping notes whether the list stays sorted and indexes every
// EDGE_INDEX_STEP-th edge for the next insertions.
[[gnu::flatten]] void Rasterizer::ProcessScanline(int32_t y) {
    if (aa == 1) {
        SelectRow(y);
    } else {
        if (!runs_) {
            runs_ = static_cast<CoverageRun*>(PoolAlloc(runPool));
            if (runs_) {
                runs_->next = nullptr;
                runs_->x0 = subClip.xmin;
                runs_->x1 = subClip.xmax;
                runs_->recorded = 0;
                runs_->kinds = 0;
                runs_->uniform = true;
                runs_->translucent = false;
            }
        }
        runCursor_ = runs_;
    }
    ClearActiveFills();
    // The layer index pays where the last sub-scanline's list grew deep; the
    // list is empty here, so either way starts consistent.
    useLayers_ = layersReady_ && deepest_ > DEEP_ACTIVE_LIST;
    deepest_ = 0;
    previousX_ = subClip.xmin;
    bool sorted = true;
    int32_t kept = 0;
    int32_t maxAfterHead = INT32_MIN, maxX = INT32_MIN;
    edgeIndex_.Clear();
    movers_.Clear();
    bool noted = true;
    const ActiveEdge* previous = nullptr;
    for (ActiveEdge* e = activeEdges_; e;) {
        ActiveEdge* next = e->next;
        ApplyCrossing(*e, e->x);
        if (e->y1 > y + 1) {
            StepEdge(*e, y + 1);
            if ((kept & (EDGE_INDEX_STEP - 1)) == 0) edgeIndex_.PushWithinCapacity(EdgeIndexEntry{e, maxAfterHead});
            e->sortPending = maxX > e->x;
            if (e->sortPending) {
                sorted = false;
                if (!movers_.PushWithinCapacity(e)) noted = false;
            }
            maxX = std::max(maxX, e->x);
            if (previous) maxAfterHead = std::max(maxAfterHead, e->x);
            previous = e;
            ++kept;
        } else {
            if (e->prev) e->prev->next = e->next; else activeEdges_ = e->next;
            if (e->next) e->next->prev = e->prev;
            PoolFree(edgePool, e);
        }
        e = next;
    }
    stepSorted_ = sorted;
    moversNoted_ = noted;
    if (size_t(kept) > edgeIndex_.Capacity() * EDGE_INDEX_STEP || size_t(kept) > movers_.Capacity())
        GrowEdgeIndex(kept);
    // The last interval ends where the last crossing was.
    if (aa > 1 && !touched_.Empty()) ChangeColorAt(std::clamp(previousX_, subClip.xmin, subClip.xmax), SpanPixel{});
}

void Rasterizer::ApplyCrossing(ActiveEdge& e, int32_t x) {
    if (!e.fill0) return;
    switch (e.rule) {
    case EDGE_TWO_SIDED:
        Toggle(e.fill0, x);
        if (e.fill1) Toggle(e.fill1, x);
        break;
    case EDGE_TOGGLE:
        Toggle(e.fill0, x);
        break;
    default:
        Wind(e.fill0, e.direction, x);
        break;
    }
}

namespace {

// An opaque unclipped fill hides every fill below it.
bool Hides(const FillStyle* f) { return !f->transparent && !f->clipRef; }

}  // namespace

bool Rasterizer::ChangeVisible(const FillStyle* fill) const {
    // The only fill that could hide the change is the last one, which lies
    // at or below this fill.
    if (OnlyTranslucentAboveTail()) return true;
    const FillStyle* p = activeFills_;
    for (int32_t steps = 0; p && p->id > fill->id; p = p->activeLink) {
        if (Hides(p)) return false;
        if (useLayers_ && ++steps == SHORT_WALK) break;
    }
    if (!p || p->id <= fill->id) return true;
    // Only the fill's own layer needs a walk: the others are counted.
    uint32_t own = layers_.LayerOf(fill);
    if (layers_.HidingAbove(own)) return false;
    for (p = layers_.Top(own); p && p->id > fill->id; p = p->activeLink) {
        if (Hides(p)) return false;
    }
    return true;
}

// Where a new fill goes in the active list: `above` is the fill it follows
// (null: the head); true when no fill above it hides it. Beyond a short
// walk from the head, the layer index finds the place, walking only the
// fills of the fill's own layer.
bool Rasterizer::PlaceByLayer(const FillStyle* fill, FillStyle*& above) const {
    bool visible = true;
    above = nullptr;
    FillStyle* p = activeFills_;
    for (int32_t steps = 0; p && p->id >= fill->id && steps < SHORT_WALK; p = p->activeLink, ++steps) {
        if (p->id > fill->id && Hides(p)) visible = false;
        above = p;
    }
    if (!p || p->id < fill->id) return visible;
    uint32_t own = layers_.LayerOf(fill);
    visible = !layers_.HidingAbove(own);
    FillStyle* top = layers_.Top(own);
    if (!top) {
        // Right above the top of the nearest lower layer, or last.
        int32_t below = layers_.ActiveBelow(own);
        FillStyle* next = below >= 0 ? layers_.Top(uint32_t(below)) : nullptr;
        above = next ? next->activePrev : activeTail_;
        return visible;
    }
    above = top->id < fill->id ? top->activePrev : nullptr;
    for (p = top; p && p->id >= fill->id; p = p->activeLink) {
        if (p->id > fill->id && Hides(p)) visible = false;
        above = p;
    }
    return visible;
}

// Emits the interval before x when the change is visible, then links the
// fill before the first fill of smaller id. One walk serves both: the fills
// it passes are the ones above the new fill. On deep lists the layer
// index confines the walk to the fill's own layer; otherwise, when only the
// last fill can hide anything, the walk starts from whichever end of the
// list has the closer id.
void Rasterizer::Insert(FillStyle* fill, int32_t x) {
    FillStyle* above = nullptr;
    FillStyle* p = activeFills_;
    bool visible = true;
    if (useLayers_) {
        visible = PlaceByLayer(fill, above);
        p = above ? above->activeLink : activeFills_;
    } else if (p && OnlyTranslucentAboveTail() &&
        int64_t(fill->id) - activeTail_->id < int64_t(p->id) - fill->id) {
        const FillStyle* last = activeTail_;
        visible = !(last->id > fill->id && !last->transparent && !last->clipRef);
        above = activeTail_;
        while (above && above->id < fill->id) above = above->activePrev;
        p = above ? above->activeLink : activeFills_;
    } else {
        for (; p && p->id >= fill->id; p = p->activeLink) {
            if (p->id > fill->id && Hides(p)) visible = false;
            above = p;
        }
    }
    if (visible) Emit(x);
    fill->activePrev = above;
    fill->activeLink = p;
    if (p) p->activePrev = fill; else activeTail_ = fill;
    if (above) above->activeLink = fill; else activeFills_ = fill;
    if (!fill->transparent) ++activeOpaque_;
    deepest_ = std::max(deepest_, ++activeDepth_);
    if (useLayers_) {
        uint32_t own = layers_.LayerOf(fill);
        FillStyle* top = layers_.Top(own);
        if (!top || top == p) layers_.SetTop(own, fill);
        if (Hides(fill)) layers_.AddHiding(own);
    }
    NoteListChange(fill);
}

void Rasterizer::Remove(FillStyle* fill, int32_t x) {
    if (ChangeVisible(fill)) Emit(x);
    FillStyle* next = fill->activeLink;
    FillStyle* prev = fill->activePrev;
    if (useLayers_) {
        uint32_t own = layers_.LayerOf(fill);
        if (layers_.Top(own) == fill) layers_.SetTop(own, next && layers_.LayerOf(next) == own ? next : nullptr);
        if (Hides(fill)) layers_.RemoveHiding(own);
    }
    if (next) next->activePrev = prev; else activeTail_ = prev;
    if (prev) prev->activeLink = next; else activeFills_ = next;
    fill->activeLink = fill->activePrev = nullptr;
    if (!fill->transparent) --activeOpaque_;
    --activeDepth_;
    NoteListChange(fill);
}

void Rasterizer::Toggle(FillStyle* fill, int32_t x) {
    if (fill->activeCount) {
        Remove(fill, x);
        fill->activeCount = 0;
    } else {
        Insert(fill, x);
        fill->activeCount = 1;
    }
}

void Rasterizer::Wind(FillStyle* fill, int32_t direction, int32_t x) {
    int32_t c = fill->activeCount;
    if (c == 0) {
        Insert(fill, x);
        fill->activeCount = int8_t(direction);
    } else if (c + direction == 0) {
        Remove(fill, x);
        fill->activeCount = 0;
    } else {
        fill->activeCount = int8_t(c + direction);
    }
}

namespace {

bool ShowsInStack(const FillStyle* f) {
    return f->kind != FillKind::ClipMask && (!f->clipRef || ClipActive(f->clipRef));
}

}  // namespace

// The visible fills from the top down to the first opaque one; when there
// are more than `slots`, the last slot holds the last of them.
int32_t Rasterizer::CollectVisible(FillStyle** out, int32_t slots) const {
    int32_t n = 0;
    for (FillStyle* f = activeFills_; f; f = f->activeLink) {
        if (!ShowsInStack(f)) continue;
        if (n < slots) {
            out[n++] = f;
        } else {
            out[slots - 1] = f;
        }
        if (!f->transparent) break;
        if (n == slots && f->activeLink && OnlyTranslucentAboveTail()) {
            // The walk would run to the end of the list: the last slot takes
            // the last visible fill after f, found from the end.
            for (FillStyle* g = activeTail_; g != f; g = g->activePrev) {
                if (ShowsInStack(g)) {
                    out[slots - 1] = g;
                    break;
                }
            }
            break;
        }
    }
    return n;
}

void Rasterizer::NoteListChange(const FillStyle* fill) {
    const StackWindow& w = window_;
    if (!w.valid) return;
    bool between = w.count == w.slots && fill->transparent && !fill->clipRef && fill->kind != FillKind::ClipMask &&
                   fill->id < w.fills[w.slots - 2]->id && fill->id > w.fills[w.slots - 1]->id;
    if (!between) window_.valid = false;
}

const Rasterizer::StackWindow& Rasterizer::VisibleWindow(int32_t slots) {
    StackWindow& w = window_;
    if (w.valid && w.slots == slots) return w;
    w.slots = slots;
    w.count = CollectVisible(w.fills, slots);
    w.valid = true;
    w.constant = false;
    if (w.count == 0) return w;
    if (aa > 1) {
        w.constant = ConstantStackColor(w.fills, w.count, w.color);
    } else if (!w.fills[w.count - 1]->transparent) {
        // What ComposeStack paints when every fill is solid: one colour.
        bool solid = true;
        for (int32_t i = 0; solid && i < w.count; ++i) solid = w.fills[i]->kind == FillKind::Solid;
        w.constant = solid && ConstantStackColor(w.fills, w.count, w.color);
    }
    return w;
}

void Rasterizer::Emit(int32_t x) {
    int32_t xa = std::max(previousX_, subClip.xmin);
    int32_t xb = std::min(x, subClip.xmax);
    previousX_ = x;
    if (xa >= xb) return;
    if (aa > 1) {
        EmitCoverage(xa, xb);
    } else if (activeFills_) {
        EmitDirect(xa, xb);
    }
}

void Rasterizer::EmitDirect(int32_t xa, int32_t xb) {
    const StackWindow& w = VisibleWindow(STACK_FILL_SLOTS);
    if (w.count == 0) return;
    if (!w.fills[0]->transparent) {
        w.fills[0]->paintDirect(*w.fills[0], xa, xb);
    } else if (w.constant) {
        WriteColorSpan(*this, xa, xb, w.color);
    } else {
        ComposeStack(*this, w.fills, w.count, xa, xb);
    }
}

// ---- anti-aliasing runs ----

CoverageRun* Rasterizer::SplitRun(CoverageRun* run, int32_t x) {
    auto* tail = static_cast<CoverageRun*>(PoolAlloc(runPool));
    if (!tail) return nullptr;
    size_t used = offsetof(CoverageRun, subs) + sizeof(RunRecord) * run->recorded;
    std::memcpy(static_cast<void*>(tail), run, used);
    tail->x0 = x;
    run->x1 = x;
    tail->next = run->next;
    run->next = tail;
    return tail;
}

void Rasterizer::EmitCoverage(int32_t xa, int32_t xb) {
    if (touched_.Empty()) return;
    const FillStyle* top = activeFills_;
    if (!top) {
        ChangeColorAt(xa, SpanPixel{});
        return;
    }
    // Most intervals show one unclipped opaque solid fill on top.
    if (!top->transparent && !top->clipRef && !top->pixelColor && top->kind != FillKind::ClipMask) {
        ChangeColorAt(xa, top->color);
        return;
    }
    const StackWindow& w = VisibleWindow(RUN_FILL_SLOTS);
    FillStyle* const* stack = w.fills;
    const int32_t n = w.count;
    if (w.constant) {
        ChangeColorAt(xa, w.color);
        return;
    }
    // Nothing, or a stack recorded in the runs: no colour change sums here.
    ChangeColorAt(xa, SpanPixel{});
    if (n == 0) return;
    CoverageRun* run = runCursor_;
    while (run && run->x1 <= xa) run = run->next;
    if (!run) return;
    if (run->x0 < xa) {
        run = SplitRun(run, xa);
        if (!run) return;
    }
    while (run && run->x0 < xb) {
        if (run->x1 > xb && !SplitRun(run, xb)) return;
        if (run->recorded < aa) {
            RunRecord& rec = run->subs[run->recorded];
            rec.count = uint8_t(n);
            for (int32_t i = 0; i < n; ++i) {
                rec.fills[i] = stack[i];
                run->kinds |= uint8_t(stack[i]->kind);
                if (stack[i]->transparent) run->translucent = true;
            }
            if (run->recorded == 0) {
                run->uniform = true;
            } else if (run->uniform) {
                const RunRecord& first = run->subs[0];
                bool same = first.count == rec.count;
                for (int32_t i = 0; same && i < n; ++i) same = first.fills[i] == rec.fills[i];
                run->uniform = same;
            }
            ++run->recorded;
        }
        runCursor_ = run;
        run = run->next;
    }
}

void Rasterizer::FreeRuns() {
    while (runs_) {
        CoverageRun* next = runs_->next;
        PoolFree(runPool, runs_);
        runs_ = next;
    }
    runCursor_ = nullptr;
}

void Rasterizer::AddCoverage(int32_t pixel, const LaneSums& color, int32_t weight) {
    int32_t i = pixel - clip.xmin;
    AddLanes(pointSums_.Data() + 4 * i, color, weight);
    Touch(i);
}

// From sub-pixel x on, this sub-scanline's intervals show `color` (zero:
// nothing) until the next change.
void Rasterizer::ChangeColorAt(int32_t x, SpanPixel color) {
    const SpanPixel open = openColor_;
    if (color.blue == open.blue && color.green == open.green && color.red == open.red &&
        color.alpha == open.alpha) {
        return;
    }
    int16_t* lanes = changeSums_.Data() + 4 * (x - subClip.xmin);
    lanes[0] = int16_t(lanes[0] + (color.blue - open.blue));
    lanes[1] = int16_t(lanes[1] + (color.green - open.green));
    lanes[2] = int16_t(lanes[2] + (color.red - open.red));
    lanes[3] = int16_t(lanes[3] + (color.alpha - open.alpha));
    openColor_ = color;
    Touch((x >> aaShift) - clip.xmin);
}

// Turns the row's sums into pixels: full coverage of opaque colour is
// written, partial coverage is blended over the destination, pixels without
// coverage keep their content. Only touched pixels hold point sums or
// colour changes; between two of them every sample keeps its colour.
void Rasterizer::WriteCoverage() {
    if (touched_.Empty()) return;
    const int32_t s = aaShift, factor = aa, shift = 2 * s;
    const int32_t width = clip.xmax - clip.xmin;
    // The colour of the current sub-pixel summed over the row's sub-scanlines.
    int32_t running[4] = {};
    SpanPixel span[SPAN_CHUNK];
    SpanPixel below[SPAN_CHUNK];
    int32_t spanStart = 0, spanCount = 0;
    bool partial = false;
    auto flush = [&]() {
        if (spanCount == 0) return;
        int32_t x0 = clip.xmin + spanStart;
        if (partial) {
            readSpan(*this, x0, x0 + spanCount, below);
            for (int32_t k = 0; k < spanCount; ++k) {
                if (span[k].alpha < 255) span[k] = BlendPixel(span[k], below[k]);
            }
        }
        writeSpan(*this, x0, x0 + spanCount, span);
        spanCount = 0;
        partial = false;
    };
    // Pixels [from, to) of one colour join the pending span.
    auto put = [&](int32_t from, int32_t to, SpanPixel c) {
        to = std::min(to, width);
        if (from >= to) return;
        if (c.alpha == 0) {
            flush();
            return;
        }
        while (from < to) {
            if (spanCount > 0 && (spanStart + spanCount != from || spanCount == SPAN_CHUNK)) flush();
            if (spanCount == 0) spanStart = from;
            int32_t n = std::min(to - from, SPAN_CHUNK - spanCount);
            FillSpan(span + spanCount, n, c);
            spanCount += n;
            partial |= c.alpha < 255;
            from += n;
        }
    };
    int32_t next = 0;
    const int32_t words = int32_t(touched_.Count());
    for (int32_t w = 0; w < words; ++w) {
        uint64_t word = touched_[w];
        touched_[w] = 0;
        while (word) {
            int32_t t = w * 64 + __builtin_ctzll(word);
            word &= word - 1;
            if (t > next && running[3] != 0) {
                // aa samples of the running colour per sub-scanline, divided by aa * aa.
                put(next, t,
                    SpanPixel{Saturate16(running[0] >> s), Saturate16(running[1] >> s),
                              Saturate16(running[2] >> s), Saturate16(running[3] >> s)});
            }
            int16_t* change = changeSums_.Data() + 4 * ptrdiff_t(t) * factor;
            int16_t* point = pointSums_.Data() + 4 * t;
            int32_t total[4];
            for (int32_t k = 0; k < 4; ++k) {
                total[k] = point[k];
                point[k] = 0;
            }
            for (int32_t j = 0; j < factor; ++j, change += 4) {
                for (int32_t k = 0; k < 4; ++k) {
                    running[k] += change[k];
                    total[k] += running[k];
                    change[k] = 0;
                }
            }
            next = t + 1;
            if (t >= width) continue;
            SpanPixel c{Saturate16(total[0] >> shift), Saturate16(total[1] >> shift), Saturate16(total[2] >> shift),
                        Saturate16(total[3] >> shift)};
            if (c.alpha != 0 && spanCount > 0 && spanCount < SPAN_CHUNK && spanStart + spanCount == t) {
                span[spanCount++] = c;  // the common case: the next pixel of the pending span
                partial |= c.alpha < 255;
            } else {
                put(t, t + 1, c);
            }
        }
    }
    flush();
}

void Rasterizer::ResolveRow(int32_t pixelY) {
    SelectRow(pixelY);
    const int32_t s = aaShift;
    const int32_t mask = aa - 1;
    for (CoverageRun* run = runs_; run; run = run->next) {
        if (run->recorded == 0) continue;
        int32_t p0 = run->x0 >> s, p1 = run->x1 >> s;
        int32_t f0 = run->x0 & mask, f1 = run->x1 & mask;
        bool solidOnly = run->kinds == 0;
        LaneSums runColor;
        bool haveRunColor = false;
        auto colorAt = [&](int32_t x) -> LaneSums {
            if (!solidOnly) return StackColor(*run, x, pixelY);
            if (!haveRunColor) {
                runColor = StackColor(*run, x, pixelY);
                haveRunColor = true;
            }
            return runColor;
        };
        if (p0 == p1) {
            AddCoverage(p0, colorAt(p0), f1 - f0);
            continue;
        }
        int32_t px = p0;
        if (f0 > 0) {
            AddCoverage(p0, colorAt(p0), aa - f0);
            ++px;
        }
        if (px < p1 && run->recorded == aa && run->uniform) {
            // Every sample of these pixels shows the same stack: paint it.
            const RunRecord& rec = run->subs[0];
            if (run->translucent) {
                ComposeStack(*this, rec.fills, rec.count, px, p1);
            } else {
                rec.fills[0]->paintDirect(*rec.fills[0], px, p1);
            }
        } else {
            for (int32_t x = px; x < p1; ++x) AddCoverage(x, colorAt(x), aa);
        }
        if (f1 > 0) AddCoverage(p1, colorAt(p1), f1);
    }
    WriteCoverage();
    FreeRuns();
}

}  // namespace qvz

// The scanline rasterizer. Per sub-scanline: new edges enter the active list
// from their bucket, the list is sorted by x, and each crossing updates the
// active fill list (ordered by id, highest first). Before a visible change
// the interval since the previous crossing is painted (factor 1), or, with
// factor 2 or 4, added into the pixel row's coverage sums when its stack has
// one colour everywhere and recorded into coverage runs when it holds a
// gradient; both are resolved once the row's last sub-scanline is done. The
// sums give each pixel the same value as accumulating its samples one by one.
#include "render/rasterizer.h"

#include <algorithm>
#include <cstring>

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
// stretch sums can hold differences.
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
      rampPool(sizeof(GradientRamp), 16, false) {}

Rasterizer::~Rasterizer() {
    FreeActiveEdges();
    FreeRuns();
    FreeBlock(buckets_);
    FreeBlock(pointSums_);
    FreeBlock(stretchSums_);
    FreeBlock(touched_);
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
    bucketCount_ = 0;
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
    // Buckets and row sums are sized by PrepareFrame; nothing is queued before it.
    bucketsWanted_ = clip.xmax > clip.xmin ? subClip.ymax - subClip.ymin + 1 : 0;
    return true;
}

void Rasterizer::PrepareFrame() {
    if (bucketsWanted_ > bucketCapacity_) {
        FreeBlock(buckets_);
        buckets_ = static_cast<EdgeRecord**>(AllocBlock(sizeof(EdgeRecord*) * size_t(bucketsWanted_)));
        bucketCapacity_ = buckets_ ? bucketsWanted_ : 0;
    }
    bucketCount_ = buckets_ ? bucketsWanted_ : 0;
    if (buckets_) std::memset(buckets_, 0, sizeof(EdgeRecord*) * size_t(bucketCapacity_));
    int32_t sumsNeeded = aa > 1 && bucketCount_ > 0 ? clip.xmax - clip.xmin + 2 : 0;
    if (sumsNeeded > sumCapacity_) {
        FreeBlock(pointSums_);
        FreeBlock(stretchSums_);
        pointSums_ = static_cast<int16_t*>(AllocBlock(4 * sizeof(int16_t) * size_t(sumsNeeded)));
        stretchSums_ = static_cast<int16_t*>(AllocBlock(4 * sizeof(int16_t) * size_t(sumsNeeded)));
        sumCapacity_ = sumsNeeded;
        if (!pointSums_ || !stretchSums_) {
            FreeBlock(pointSums_);
            FreeBlock(stretchSums_);
            pointSums_ = stretchSums_ = nullptr;
            sumCapacity_ = 0;
        }
    }
    if (pointSums_ && touchedWords_ * 64 < sumCapacity_) {
        FreeBlock(touched_);
        touchedWords_ = (sumCapacity_ + 63) >> 6;
        touched_ = static_cast<uint64_t*>(AllocBlock(sizeof(uint64_t) * size_t(touchedWords_)));
        if (!touched_) {
            touchedWords_ = 0;
            FreeBlock(pointSums_);
            FreeBlock(stretchSums_);
            pointSums_ = stretchSums_ = nullptr;
            sumCapacity_ = 0;
        }
    }
    if (touched_) std::memset(touched_, 0, sizeof(uint64_t) * size_t(touchedWords_));
    if (pointSums_) {
        std::memset(pointSums_, 0, 4 * sizeof(int16_t) * size_t(sumCapacity_));
        std::memset(stretchSums_, 0, 4 * sizeof(int16_t) * size_t(sumCapacity_));
    }
    FreeActiveEdges();
    FreeRuns();
    for (FillStyle* f = activeFills_; f; f = f->activeLink) f->activeCount = 0;
    activeFills_ = nullptr;
    pending = false;
    layer = 0;
}

uint32_t Rasterizer::QueueObject(EdgeRecord* edges, FillStyle* fills, const FillStyle* clipRef) {
    for (FillStyle* f = fills; f; f = f->next) {
        f->id = layer | (f->id & 0xFFFFu);
        f->clipRef = clipRef;
    }
    for (EdgeRecord* e = edges; e && bucketCount_ > 0; e = e->next) {
        if (e->y0 > subClip.ymax || e->y1 <= subClip.ymin) continue;
        int32_t index = std::max(e->y0 - subClip.ymin, 0);
        if (index >= bucketCount_) continue;
        e->bucketLink = buckets_[index];
        buckets_[index] = e;
    }
    pending = true;
    layer += 0x10000;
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
}

void Rasterizer::RenderQueued() {
    if (target && bucketCount_ > 0 && buckets_) {
        readSpan = readBack ? targetRead : ReadWhiteSpan;
        for (int32_t y = subClip.ymin; y < subClip.ymax; ++y) {
            InsertEdges(y);
            SortEdges();
            ProcessScanline(y);
            if (aa > 1 && (y & (aa - 1)) == aa - 1) ResolveRow(y >> aaShift);
            if (service && (y & 31) == 0) service(serviceContext);
        }
    }
    // The last row's fills leave the list now: their owners may free them
    // before the next frame, which would otherwise walk them.
    for (FillStyle* f = activeFills_; f; f = f->activeLink) f->activeCount = 0;
    activeFills_ = nullptr;
    FreeActiveEdges();
    FreeRuns();
}

// ---- active edges ----

void Rasterizer::InsertEdges(int32_t y) {
    int32_t index = y - subClip.ymin;
    if (index < 0 || index >= bucketCount_) return;
    ActiveEdge* last = nullptr;
    for (EdgeRecord* e = buckets_[index]; e; e = e->bucketLink) {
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
            if (y > e->y0) StepEdge(*a, y);
        }
        a->prev = a->next = nullptr;
        if (!activeEdges_) {
            activeEdges_ = a;
        } else {
            ActiveEdge* p = last ? last : activeEdges_;
            if (p->x < a->x) {
                while (p->next && p->next->x < a->x) p = p->next;
                a->prev = p;
                a->next = p->next;
                if (p->next) p->next->prev = a;
                p->next = a;
            } else {
                while (p->prev && p->prev->x > a->x) p = p->prev;
                a->next = p;
                a->prev = p->prev;
                if (p->prev) p->prev->next = a; else activeEdges_ = a;
                p->prev = a;
            }
        }
        last = a;
    }
}

// Stable insertion sort by current x; the list is nearly ordered already.
void Rasterizer::SortEdges() {
    if (!activeEdges_) return;
    ActiveEdge* e = activeEdges_->next;
    while (e) {
        ActiveEdge* next = e->next;
        ActiveEdge* p = e->prev;
        if (p->x > e->x) {
            p->next = e->next;
            if (e->next) e->next->prev = p;
            while (p->prev && p->prev->x > e->x) p = p->prev;
            e->next = p;
            e->prev = p->prev;
            if (p->prev) p->prev->next = e; else activeEdges_ = e;
            p->prev = e;
        }
        e = next;
    }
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
}

// ---- crossings and the active fill list ----

// The per-crossing path (rule handlers, emission, accumulation) is inlined
// here: it runs once for every edge on every sub-scanline.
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
    for (FillStyle* f = activeFills_; f; f = f->activeLink) f->activeCount = 0;
    activeFills_ = nullptr;
    previousX_ = subClip.xmin;
    for (ActiveEdge* e = activeEdges_; e;) {
        ActiveEdge* next = e->next;
        ApplyCrossing(*e, e->x);
        if (e->y1 > y + 1) {
            StepEdge(*e, y + 1);
        } else {
            if (e->prev) e->prev->next = e->next; else activeEdges_ = e->next;
            if (e->next) e->next->prev = e->prev;
            PoolFree(edgePool, e);
        }
        e = next;
    }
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

bool Rasterizer::ChangeVisible(const FillStyle* fill) const {
    for (const FillStyle* p = activeFills_; p && p->id > fill->id; p = p->activeLink) {
        if (!p->transparent && !p->clipRef) return false;
    }
    return true;
}

void Rasterizer::Insert(FillStyle* fill) {
    FillStyle** link = &activeFills_;
    while (*link && (*link)->id >= fill->id) link = &(*link)->activeLink;
    fill->activeLink = *link;
    *link = fill;
}

void Rasterizer::Remove(FillStyle* fill) {
    for (FillStyle** link = &activeFills_; *link; link = &(*link)->activeLink) {
        if (*link == fill) {
            *link = fill->activeLink;
            fill->activeLink = nullptr;
            return;
        }
    }
}

void Rasterizer::Toggle(FillStyle* fill, int32_t x) {
    if (ChangeVisible(fill)) Emit(x);
    if (fill->activeCount) {
        Remove(fill);
        fill->activeCount = 0;
    } else {
        Insert(fill);
        fill->activeCount = 1;
    }
}

void Rasterizer::Wind(FillStyle* fill, int32_t direction, int32_t x) {
    int32_t c = fill->activeCount;
    if (c == 0) {
        if (ChangeVisible(fill)) Emit(x);
        Insert(fill);
        fill->activeCount = int8_t(direction);
    } else if (c + direction == 0) {
        if (ChangeVisible(fill)) Emit(x);
        Remove(fill);
        fill->activeCount = 0;
    } else {
        fill->activeCount = int8_t(c + direction);
    }
}

int32_t Rasterizer::CollectVisible(FillStyle** out, int32_t slots) const {
    int32_t n = 0;
    for (FillStyle* f = activeFills_; f; f = f->activeLink) {
        if (f->kind == FillKind::ClipMask) continue;
        if (f->clipRef && !ClipActive(f->clipRef)) continue;
        if (n < slots) out[n++] = f; else out[slots - 1] = f;
        if (!f->transparent) break;
    }
    return n;
}

void Rasterizer::Emit(int32_t x) {
    int32_t xa = std::max(previousX_, subClip.xmin);
    int32_t xb = std::min(x, subClip.xmax);
    previousX_ = x;
    if (xa >= xb || !activeFills_) return;
    if (aa == 1) EmitDirect(xa, xb); else EmitCoverage(xa, xb);
}

void Rasterizer::EmitDirect(int32_t xa, int32_t xb) {
    FillStyle* stack[STACK_FILL_SLOTS];
    int32_t n = CollectVisible(stack, STACK_FILL_SLOTS);
    if (n == 0) return;
    if (!stack[0]->transparent) {
        stack[0]->paintDirect(*stack[0], xa, xb);
    } else {
        ComposeStack(*this, stack, n, xa, xb);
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
    if (!pointSums_) return;
    // Most intervals show one unclipped opaque solid fill on top.
    const FillStyle* top = activeFills_;
    if (!top->transparent && !top->clipRef && !top->pixelColor && top->kind != FillKind::ClipMask) {
        AccumulateInterval(xa, xb, top->color);
        return;
    }
    FillStyle* stack[RUN_FILL_SLOTS];
    int32_t n = CollectVisible(stack, RUN_FILL_SLOTS);
    if (n == 0) return;
    SpanPixel constant;
    if (ConstantStackColor(stack, n, constant)) {
        AccumulateInterval(xa, xb, constant);
        return;
    }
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
    AddLanes(pointSums_ + 4 * i, color, weight);
    Touch(i);
}

// One sub-scanline interval [xa, xb) of one colour: the end pixels get
// their partial widths, the whole pixels between go into the stretch
// difference array.
void Rasterizer::AccumulateInterval(int32_t xa, int32_t xb, SpanPixel color) {
    // Members are read into locals first: the lane stores below could
    // otherwise alias them and force reloads.
    const int32_t s = aaShift, factor = aa, mask = factor - 1, origin = clip.xmin;
    int16_t* const points = pointSums_;
    int16_t* const stretches = stretchSums_;
    uint64_t* const touched = touched_;
    const int32_t c[4] = {color.blue, color.green, color.red, color.alpha};
    const int32_t p0 = (xa >> s) - origin, p1 = (xb >> s) - origin;
    const int32_t f0 = xa & mask, f1 = xb & mask;
    auto touch = [touched](int32_t i) { touched[i >> 6] |= uint64_t(1) << (i & 63); };
    auto add = [&c](int16_t* lanes, int32_t weight) {
        for (int32_t k = 0; k < 4; ++k) lanes[k] = int16_t(lanes[k] + c[k] * weight);
    };
    touch(p0);
    if (p0 == p1) {
        add(points + 4 * p0, f1 - f0);
        return;
    }
    touch(p1);
    int32_t first = p0;
    if (f0 > 0) {
        add(points + 4 * p0, factor - f0);
        ++first;
    }
    if (first < p1) {
        touch(first);
        int16_t* begin = stretches + 4 * first;
        int16_t* end = stretches + 4 * p1;
        for (int32_t k = 0; k < 4; ++k) {
            int32_t whole = c[k] << s;
            begin[k] = int16_t(begin[k] + whole);
            end[k] = int16_t(end[k] - whole);
        }
    }
    if (f1 > 0) add(points + 4 * p1, f1);
}

// Turns the row's sums into pixels: full coverage of opaque colour is
// written, partial coverage is blended over the destination, pixels without
// coverage keep their content. Only touched pixels hold point sums or
// stretch ends; between two of them the colour is constant.
void Rasterizer::WriteCoverage() {
    if (!touched_) return;
    const int32_t shift = 2 * aaShift;
    const int32_t width = clip.xmax - clip.xmin;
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
    auto shifted = [shift](const int32_t* lanes) {
        return SpanPixel{Saturate16(lanes[0] >> shift), Saturate16(lanes[1] >> shift),
                         Saturate16(lanes[2] >> shift), Saturate16(lanes[3] >> shift)};
    };
    int32_t next = 0;
    for (int32_t w = 0; w < touchedWords_; ++w) {
        uint64_t word = touched_[w];
        touched_[w] = 0;
        while (word) {
            int32_t t = w * 64 + __builtin_ctzll(word);
            word &= word - 1;
            if (t > next && running[3] != 0) put(next, t, shifted(running));
            int16_t* stretch = stretchSums_ + 4 * t;
            int16_t* point = pointSums_ + 4 * t;
            int32_t total[4];
            for (int32_t k = 0; k < 4; ++k) {
                running[k] += stretch[k];
                total[k] = running[k] + point[k];
                stretch[k] = 0;
                point[k] = 0;
            }
            SpanPixel c = shifted(total);
            if (c.alpha != 0 && spanCount > 0 && spanCount < SPAN_CHUNK && spanStart + spanCount == t &&
                t < width) {
                span[spanCount++] = c;  // the common case: the next pixel of the pending span
                partial |= c.alpha < 255;
            } else {
                put(t, t + 1, c);
            }
            next = t + 1;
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

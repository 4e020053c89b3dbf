// Banded rendering: the recorded queue, the fill index shared read-only by
// the bands, each band's copies of fills and edges in pools of its own, and
// the two parallel phases (every band copies and queues; only when all have
// succeeded does any band render, so a refused copy leaves the bitmap
// untouched for the one-rasterizer path).
#include "player/render_bands.h"

#include <sched.h>

#include <algorithm>
#include <new>
#include <thread>

#include "geom/pool.h"
#include "player/worker_pool.h"
#include "render/edge_record.h"
#include "render/fill_style.h"

namespace qvz {

namespace {

// Bands are at least this many pixel rows: each band inserts again every
// edge that crosses its top, which only pays for a few rows.
constexpr int32_t MIN_BAND_ROWS = 16;
// More bands than threads, so that a thread whose bands are light takes
// another one while a heavy band is still rendering.
constexpr int32_t BANDS_PER_THREAD = 3;
constexpr uint32_t NO_FILL = 0;  // an empty slot of the fill index

size_t HashOf(const FillStyle* fill, size_t mask) {
    auto bits = uint64_t(reinterpret_cast<uintptr_t>(fill));
    return size_t((bits >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask;
}

}  // namespace

int32_t AvailableCores() {
    cpu_set_t set;
    int32_t cores = sched_getaffinity(0, sizeof set, &set) == 0
                        ? CPU_COUNT(&set)
                        : int32_t(std::thread::hardware_concurrency());
    return std::max(cores, 1);
}

int32_t DefaultRenderThreads() {
    return std::min(AvailableCores(), MAX_DEFAULT_RENDER_THREADS);
}

// One band: its rasterizer, and the copies it renders from.
struct BandSlot {
    Rasterizer rasterizer;
    ChunkPool fillCopies{sizeof(FillStyle), 64, false};
    ChunkPool edgeCopies{sizeof(EdgeRecord), 1024, false};
    // The copy of every indexed fill, in index order.
    BlockArray<FillStyle*> fills;
    // The first copied edge of each queued object (null when none reach the band).
    BlockArray<EdgeRecord*> edgeLists;

    void ReleaseCopies() {
        for (EdgeRecord* e : edgeLists) {
            while (e) {
                EdgeRecord* next = e->next;
                PoolFree(edgeCopies, e);
                e = next;
            }
        }
        edgeLists.Clear();
        for (FillStyle* f : fills)
            if (f) PoolFree(fillCopies, f);
        fills.Clear();
    }
};

// Looks fills up in the index of a RenderBands (read-only, any thread).
struct BandCopier {
    const RenderBands& bands;

    // The fill's place in the index, or -1 when no recorded object holds it.
    int64_t Find(const FillStyle* fill) const {
        const BlockArray<uint32_t>& index = bands.fillIndex_;
        size_t mask = index.Count() - 1;
        for (size_t i = HashOf(fill, mask);; i = (i + 1) & mask) {
            uint32_t entry = index[i];
            if (entry == NO_FILL) return -1;
            if (bands.fills_[entry - 1] == fill) return int64_t(entry) - 1;
        }
    }

    // The band's copy of `fill` (null stays null); false when it has none.
    bool Map(const BandSlot& slot, const FillStyle* fill, FillStyle*& copy) const {
        copy = nullptr;
        if (!fill) return true;
        int64_t at = Find(fill);
        if (at < 0) return false;
        copy = slot.fills[size_t(at)];
        return true;
    }

    bool MapClip(const BandSlot& slot, const FillStyle* clip, const FillStyle*& copy) const {
        if (clip == ClipRoot()) {
            copy = clip;
            return true;
        }
        FillStyle* mapped = nullptr;
        bool ok = Map(slot, clip, mapped);
        copy = mapped;
        return ok;
    }

    // Copies every indexed fill into the band, painting through its own
    // rasterizer; ramps and colour tables stay shared, since painting only
    // reads them.
    bool CopyFills(BandSlot& slot) const {
        const size_t count = bands.fills_.Count();
        if (!slot.fills.Resize(count)) return false;
        for (size_t i = 0; i < count; ++i) {
            auto* copy = static_cast<FillStyle*>(PoolAlloc(slot.fillCopies));
            if (!copy) return false;
            *copy = *bands.fills_[i];
            copy->owner = &slot.rasterizer;
            copy->activeLink = nullptr;
            copy->activePrev = nullptr;
            copy->activeCount = 0;
            copy->cacheKey = PIXEL_CACHE_EMPTY;
            slot.fills[i] = copy;
        }
        for (size_t i = 0; i < count; ++i)
            if (!Map(slot, bands.fills_[i]->next, slot.fills[i]->next)) return false;
        return true;
    }

    // Copies the edges of one object that reach the band's sub-scanlines,
    // in their order, onto the band's edge lists.
    bool CopyEdges(BandSlot& slot, const EdgeRecord* edges, EdgeRecord*& head) const {
        head = nullptr;
        if (!slot.edgeLists.Push(nullptr)) return false;
        EdgeRecord** tail = &slot.edgeLists.Back();
        const Rect& rows = slot.rasterizer.subClip;
        for (const EdgeRecord* e = edges; e; e = e->next) {
            if (e->y0 > rows.ymax || e->y1 <= rows.ymin) continue;
            auto* copy = static_cast<EdgeRecord*>(PoolAlloc(slot.edgeCopies));
            if (!copy) return false;
            *copy = *e;
            copy->next = nullptr;
            copy->bucketLink = nullptr;
            *tail = copy;
            tail = &copy->next;
            if (!Map(slot, e->fill0, copy->fill0) || !Map(slot, e->fill1, copy->fill1))
                return false;
        }
        head = slot.edgeLists.Back();
        return true;
    }
};

RenderBands::RenderBands() = default;

RenderBands::~RenderBands() {
    pool_.reset();
    for (BandSlot* slot : slots_) {
        slot->ReleaseCopies();
        slot->~BandSlot();
        FreeBlock(slot);
    }
}

void RenderBands::SetThreads(int32_t threads) {
    threads = std::clamp(threads, 1, MAX_RENDER_THREADS);
    if (threads == threads_) return;
    threads_ = threads;
    pool_.reset();
}

bool RenderBands::Begin(Rasterizer& main) {
    recording_ = false;
    lastBands_ = 0;
    if (threads_ < 2 || !main.target || main.KeepsErrorRows()) return false;
    if (main.clip.ymax - main.clip.ymin < 2 * MIN_BAND_ROWS) return false;
    queue_.Clear();
    main_ = &main;
    recording_ = true;
    return true;
}

void RenderBands::Record(EdgeRecord* edges, FillStyle* fills, const FillStyle* clip) {
    if (queue_.Push(Queued{edges, fills, clip})) return;
    // No room to record: this update goes to the one rasterizer, which
    // takes what was recorded so far and the rest as it comes.
    Replay(*main_);
    main_->QueueObject(edges, fills, clip);
    queue_.Clear();
    recording_ = false;
}

void RenderBands::Replay(Rasterizer& main) const {
    for (const Queued& q : queue_) main.QueueObject(q.edges, q.fills, q.clip);
}

void RenderBands::Finish(Rasterizer& main) {
    bool recorded = recording_;
    recording_ = false;
    if (!recorded || !IndexFills() || !RenderBanded(main)) {
        // Nothing was drawn by the bands: one rasterizer renders it all.
        Replay(main);
        main.RenderQueued();
    }
    queue_.Clear();
}

bool RenderBands::IndexFills() {
    fills_.Clear();
    size_t total = 0;
    for (const Queued& q : queue_)
        for (const FillStyle* f = q.fills; f; f = f->next) ++total;
    size_t capacity = 16;
    while (capacity < 2 * total) capacity *= 2;
    fillIndex_.Clear();
    if (!fillIndex_.Resize(capacity) || !fills_.Reserve(total)) return false;
    BandCopier copier{*this};
    for (const Queued& q : queue_) {
        for (const FillStyle* f = q.fills; f; f = f->next) {
            if (copier.Find(f) >= 0) continue;
            fills_.Push(f);
            size_t mask = capacity - 1;
            size_t i = HashOf(f, mask);
            while (fillIndex_[i] != NO_FILL) i = (i + 1) & mask;
            fillIndex_[i] = uint32_t(fills_.Count());
        }
    }
    return true;
}

bool RenderBands::PrepareBand(BandSlot& slot, const Rasterizer& main, const Rect& rows) {
    Rasterizer& r = slot.rasterizer;
    if (!r.AttachTarget(main.target, &rows, main.aa)) return false;
    r.stepOrigin = main.stepOrigin;
    r.smoothing = main.smoothing;
    r.blend = main.blend;
    r.PrepareFrame();
    r.readBack = main.readBack;
    BandCopier copier{*this};
    if (!copier.CopyFills(slot)) return false;
    for (const Queued& q : queue_) {
        EdgeRecord* edges = nullptr;
        FillStyle* fills = nullptr;
        const FillStyle* clip = nullptr;
        if (!copier.CopyEdges(slot, q.edges, edges) || !copier.Map(slot, q.fills, fills) ||
            !copier.MapClip(slot, q.clip, clip))
            return false;
        r.QueueObject(edges, fills, clip);
    }
    return true;
}

bool RenderBands::RenderBanded(const Rasterizer& main) {
    const int32_t rows = main.clip.ymax - main.clip.ymin;
    const int32_t bands = std::min(threads_ * BANDS_PER_THREAD, rows / MIN_BAND_ROWS);
    while (slots_.Count() < size_t(bands)) {
        void* memory = AllocBlock(sizeof(BandSlot));
        if (!memory || !slots_.Push(new (memory) BandSlot())) {
            if (memory) {
                static_cast<BandSlot*>(memory)->~BandSlot();
                FreeBlock(memory);
            }
            return false;
        }
    }
    if (!pool_) pool_ = std::make_unique<WorkerPool>(threads_ - 1);
    // Whole pixel rows, the remainder spread over the first bands.
    BlockArray<uint8_t> prepared;
    if (!prepared.Resize(size_t(bands))) return false;
    pool_->Run(bands, [&](int32_t i) {
        int32_t top = main.clip.ymin + int32_t(int64_t(rows) * i / bands);
        int32_t bottom = main.clip.ymin + int32_t(int64_t(rows) * (i + 1) / bands);
        Rect band{main.clip.xmin, main.clip.xmax, top, bottom};
        prepared[size_t(i)] = PrepareBand(*slots_[size_t(i)], main, band) ? 1 : 0;
    });
    bool all = std::all_of(prepared.begin(), prepared.end(), [](uint8_t p) { return p == 1; });
    pool_->Run(bands, [&](int32_t i) {
        BandSlot& slot = *slots_[size_t(i)];
        if (all) slot.rasterizer.RenderQueued();
        slot.ReleaseCopies();
    });
    if (all) lastBands_ = bands;
    return all;
}

}  // namespace qvz

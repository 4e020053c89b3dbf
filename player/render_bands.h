// Renders one update rectangle as bands of pixel rows on a small pool of
// threads. The rasterizer writes into the fills and edges it renders (active
// links, layer stamps, bucket links, pixel caches), so the tree walk records
// what it queues once, on the calling thread, and each band queues private
// copies of those fills and of the edges that reach its rows into a
// rasterizer of its own. Invariant: the bands write the same bytes as the
// calling thread's rasterizer would over the whole rectangle, or nothing is
// drawn by them and the recorded queue goes to that rasterizer instead.
#pragma once

#include <cstdint>
#include <memory>

#include "geom/block_array.h"
#include "geom/types.h"
#include "render/rasterizer.h"

namespace qvz {

class WorkerPool;
struct BandSlot;

// The most threads the default takes, whatever the machine has.
constexpr int32_t MAX_DEFAULT_RENDER_THREADS = 8;
// The most threads a setting may ask for.
constexpr int32_t MAX_RENDER_THREADS = 64;

// The processors this process may run on.
int32_t AvailableCores();
// AvailableCores, at most MAX_DEFAULT_RENDER_THREADS.
int32_t DefaultRenderThreads();

class RenderBands {
public:
    RenderBands();
    ~RenderBands();
    RenderBands(const RenderBands&) = delete;
    RenderBands& operator=(const RenderBands&) = delete;

    // 1 renders on the calling thread alone; clamped to 1..MAX_RENDER_THREADS.
    // The worker threads start with the first rectangle that is split.
    void SetThreads(int32_t threads);

    // Starts recording when `main` (attached to the rectangle, its frame
    // prepared) is worth splitting: more than one thread, enough rows, and a
    // destination format whose rows do not carry error from one to the next.
    bool Begin(Rasterizer& main);
    bool Recording() const { return recording_; }
    // Records one queued layer; when the budget refuses the record, the
    // update goes to `main` from here on (Recording turns false).
    void Record(EdgeRecord* edges, FillStyle* fills, const FillStyle* clip);
    // Renders what was recorded in bands; when the bands cannot be used (the
    // memory budget refused a copy or the record) `main` renders the update.
    // Ends the recording.
    void Finish(Rasterizer& main);
    // The bands the last update was rendered in; 0 when one rasterizer did it.
    int32_t LastBandCount() const { return lastBands_; }

private:
    struct Queued {
        EdgeRecord* edges;
        FillStyle* fills;
        const FillStyle* clip;
    };

    bool IndexFills();
    bool RenderBanded(const Rasterizer& main);
    bool PrepareBand(BandSlot& slot, const Rasterizer& main, const Rect& rows);
    void Replay(Rasterizer& main) const;

    int32_t threads_ = 1;
    bool recording_ = false;
    Rasterizer* main_ = nullptr;
    int32_t lastBands_ = 0;
    BlockArray<Queued> queue_;
    // Every fill of the recorded objects, and an open-addressed index from
    // a fill to its place there (the same place in every band's copies).
    BlockArray<const FillStyle*> fills_;
    BlockArray<uint32_t> fillIndex_;
    std::unique_ptr<WorkerPool> pool_;
    BlockArray<BandSlot*> slots_;

    friend struct BandCopier;
};

}  // namespace qvz

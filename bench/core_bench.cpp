// Display-list and timeline costs. Placing children at rising depths must
// stay linear (ns per child flat from 1,000 to 5,000; peer: inserting the
// same depths into a std::multimap); going to the previous frame of a long
// movie replays it from the start (peer: playing the same frames forward
// once); dispatching a mouse move to 2,000 clips with handlers queues 2,000
// entries (peer: the same number of std::function calls into a vector).
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include "authoring/bit_writer.h"
#include "authoring/movie_writer.h"
#include "core/clip_events.h"
#include "core/display_list.h"
#include "core/movie_root.h"
#include "format/record_codes.h"
#include "core/timeline_thread.h"

namespace qvz {
namespace {

// Wall-clock seconds from a clock that never steps backwards. Each benchmark times both sides with
// it in the same iteration, so the ratio counters compare runs under similar machine load.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Nothing is paused here, so the library's own time column covers both sides together; only the
// counters tell them apart.
void BM_PlaceRisingDepths(benchmark::State& state) {
    int32_t count = int32_t(state.range(0));
    CharacterDictionary dictionary;
    CharacterEntry* shape = dictionary.Create(1);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            // Built and destroyed inside the braces, before the elapsed time is read, so teardown
            // counts as part of the cost per child. The multimap below is scoped the same way.
            DisplayList list;
            PlaceRequest request;
            request.flags = PLACE_CHARACTER;
            request.character = shape;
            // Every new depth is above all earlier ones, so an insert that walked up from the
            // lowest child would take longer with each step and show as a higher ns_per_child at
            // 5,000 than at 1,000.
            for (int32_t depth = 1; depth <= count; depth++) {
                request.depth = depth;
                benchmark::DoNotOptimize(list.Place(&list.root, request));
            }
        }
        ours += SecondsSince(start);
        start = std::chrono::steady_clock::now();
        {
            std::multimap<int32_t, DisplayObject> peerList;
            for (int32_t depth = 1; depth <= count; depth++)
                peerList.emplace(depth, DisplayObject());
            benchmark::DoNotOptimize(peerList.size());
        }
        peer += SecondsSince(start);
    }
    // With 1,000 children and 10 iterations this is 10,000, so 0.002 s in total gives 200 ns per
    // child.
    double placed = double(count) * double(state.iterations());
    state.counters["ns_per_child"] = ours * 1e9 / placed;
    state.counters["ratio_vs_multimap"] = ours / peer;
}
BENCHMARK(BM_PlaceRisingDepths)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

constexpr int LONG_MOVIE_FRAMES = 5000;
constexpr int PLACEMENTS_PER_FRAME = 50;

// The write order is flags, depth, optional character id, matrix. The id is present only when
// PLACE_CHARACTER is set, so flags and body must change together.
std::vector<uint8_t> PlacementRecord(uint32_t flags, uint32_t depth, int32_t tx) {
    BitWriter body;
    body.WriteU8(flags);
    body.WriteU16(depth);
    // Must match the id written at the head of the shape record in LongMovie.
    if (flags & PLACE_CHARACTER) body.WriteU16(1);
    Matrix m;
    m.tx = tx;
    body.WriteMatrix(m);
    return body.TakeBytes();
}

// Frame 0 places 50 shapes; every frame moves all 50.
const std::vector<uint8_t>& LongMovie() {
    // Built once, on the first call, and kept until the program ends, so the reference returned
    // stays valid. It holds 5,000 x 50 = 250,000 placement records.
    static const std::vector<uint8_t> movie = [] {
        MovieWriter writer;
        BitWriter shape;
        shape.WriteU16(1);
        shape.WriteRect(Rect{0, 20, 0, 20});
        writer.Record(TAG_SHAPE_FORM1, shape);
        for (int frame = 0; frame < LONG_MOVIE_FRAMES; frame++) {
            uint32_t flags =
                frame == 0 ? PLACE_CHARACTER | PLACE_MATRIX : PLACE_MODIFY | PLACE_MATRIX;
            for (int depth = 1; depth <= PLACEMENTS_PER_FRAME; depth++)
                writer.Record(TAG_PLACE_FLAGGED, PlacementRecord(flags, uint32_t(depth), frame));
            writer.FrameEnd();
        }
        writer.TimelineEnd();
        return writer.Finish();
    }();
    return movie;
}

void BM_GotoPreviousFrame(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = LongMovie();
    // Declared before the movie that points to it, so it is destroyed after the movie.
    DisplayList list;
    MovieRoot movie;
    movie.displayList = &list;
    movie.PushBytes(bytes.data(), bytes.size());
    double ours = 0, peer = 0;
    for (auto _ : state) {
        // Returns to the last frame, 4999, so that each timed jump goes back by one. This move is
        // left out of ms_per_goto but falls within the library's own time.
        movie.GotoFrame(LONG_MOVIE_FRAMES - 1);
        auto start = std::chrono::steady_clock::now();
        movie.GotoFrame(LONG_MOVIE_FRAMES - 2);
        ours += SecondsSince(start);
        benchmark::DoNotOptimize(movie.currentFrame);
        state.PauseTiming();
        // Rewinds before the peer's clock starts, so the peer pays only for going forward from
        // frame 0 to 4998, the frame the timed jump also ends on.
        movie.GotoFrame(0);
        start = std::chrono::steady_clock::now();
        movie.Seek(LONG_MOVIE_FRAMES - 2, false);
        peer += SecondsSince(start);
        state.ResumeTiming();
    }
    state.counters["ms_per_goto"] = ours * 1e3 / double(state.iterations());
    state.counters["ratio_vs_forward_play"] = ours / peer;
    movie.ResetMovie();
}
BENCHMARK(BM_GotoPreviousFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

constexpr int HANDLER_CLIPS = 2000;

void BM_DispatchMouseMove(benchmark::State& state) {
    BitWriter block;
    block.WriteU16(0);
    block.WriteU16(EVENT_MOUSE_MOVE);
    block.WriteU16(EVENT_MOUSE_MOVE);
    block.WriteU32(1);
    block.WriteU8(0);
    block.WriteU16(0);
    // The request keeps a raw pointer into these bytes, so they must outlive every Place call.
    // Being declared before the list, they and the dictionary also outlive it.
    std::vector<uint8_t> actions = block.TakeBytes();
    CharacterDictionary dictionary;
    CharacterEntry* clip = dictionary.Create(2);
    clip->kind = KIND_CLIP;
    DisplayList list;
    PlaceRequest request;
    request.flags = PLACE_CHARACTER | PLACE_CLIP_ACTIONS;
    request.character = clip;
    request.clipActions = actions.data();
    request.clipActionsLength = int32_t(actions.size());
    // One request serves all 2,000 clips; only the depth changes, and they share one character and
    // one action block.
    for (int32_t depth = 1; depth <= HANDLER_CLIPS; depth++) {
        request.depth = depth;
        list.Place(&list.root, request);
    }
    std::vector<std::function<void(std::vector<const void*>&)>> peerHandlers(
        HANDLER_CLIPS, [](std::vector<const void*>& queue) { queue.push_back(&queue); });
    std::vector<const void*> peerQueue;
    // Reserved up front, and clear() keeps the capacity, so the peer's pushes never allocate while
    // timed.
    peerQueue.reserve(HANDLER_CLIPS);
    double ours = 0, peer = 0;
    ActionEntry entry;
    for (auto _ : state) {
        // Runs before the clock starts, so it stays out of us_per_dispatch, though the library's
        // own time includes it.
        for (TimelineThread* t = list.threads; t; t = t->nextThread)
            t->events.DispatchEvent(EVENT_ENTER_FRAME);
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(DispatchToAll(list, EVENT_MOUSE_MOVE, false));
        ours += SecondsSince(start);
        state.PauseTiming();
        // Takes the queued entries off without running them. Without this they would pile up from
        // one iteration to the next and the dispatches would no longer start from the same state.
        while (list.actions.TakeNext(entry)) {
        }
        peerQueue.clear();
        start = std::chrono::steady_clock::now();
        for (auto& handler : peerHandlers) handler(peerQueue);
        benchmark::DoNotOptimize(peerQueue.data());
        peer += SecondsSince(start);
        state.ResumeTiming();
    }
    // A total of 0.01 s over 100 iterations gives 100 us per dispatch, or 50 ns for each of the
    // 2,000 clips.
    state.counters["us_per_dispatch"] = ours * 1e6 / double(state.iterations());
    state.counters["ratio_vs_function_calls"] = ours / peer;
}
BENCHMARK(BM_DispatchMouseMove)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qvz

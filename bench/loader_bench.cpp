// Loader and field-reader throughput. PushBytes is measured on a 64 MB movie
// in 1-byte, 1 KB and 64 KB pieces; its peer is memcpy of the same bytes in
// the same pieces, timed in the same iteration (ratio = ours / memcpy). The
// cost per byte must stay flat across piece sizes: each byte is scanned once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "authoring/movie_writer.h"
#include "core/movie_root.h"
#include "format/record_codes.h"

namespace qvz {
namespace {

constexpr size_t MOVIE_BYTES = 64u << 20;

// Built on the first call and kept, so the runs for all piece sizes push the same bytes.
// BM_PushBytes asks for it before its loop, which leaves the building out of the timing.
const std::vector<uint8_t>& LargeMovie() {
    static const std::vector<uint8_t> movie = [] {
        MovieWriter writer;
        std::vector<uint8_t> body(40, 0x11);
        // The size is steered by frame count, not by measuring the output: the loop ends once 46
        // times the frames reaches 67,108,864, at 1,458,889 frames. Both sides of the comparison
        // fit in int32_t.
        while (writer.FramesWritten() * 46 < int32_t(MOVIE_BYTES)) {
            writer.Record(TAG_FRAME_ACTIONS, body);
            writer.FrameEnd();
        }
        return writer.Finish();
    }();
    return movie;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PushBytes(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = LargeMovie();
    size_t piece = size_t(state.range(0));
    // The vector zero-fills its memory here, so the timed memcpy does not pay for touching the
    // pages a first time.
    std::vector<uint8_t> copy(bytes.size());
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            // The inner block destroys the movie before the clock is read, so our time covers its
            // construction and destruction as well as the pushes.
            MovieRoot movie;
            for (size_t at = 0; at < bytes.size(); at += piece)
                movie.PushBytes(bytes.data() + at, std::min(piece, bytes.size() - at));
            benchmark::DoNotOptimize(movie.lastFrameLoaded);
        }
        ours += SecondsSince(start);
        // Pausing keeps the memcpy peer out of the library's own time column; the two sums come
        // from the separate clock and are unaffected.
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        for (size_t at = 0; at < bytes.size(); at += piece)
            std::memcpy(copy.data() + at, bytes.data() + at, std::min(piece, bytes.size() - at));
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copied bytes as read, so the memcpy calls cannot be
        // removed.
        benchmark::ClobberMemory();
        peer += SecondsSince(start);
        state.ResumeTiming();
    }
    double totalBytes = double(bytes.size()) * double(state.iterations());
    state.counters["ns_per_byte"] = ours * 1e9 / totalBytes;
    state.counters["memcpy_ns_per_byte"] = peer * 1e9 / totalBytes;
    state.counters["ratio_vs_memcpy"] = ours / peer;
    state.SetBytesProcessed(int64_t(totalBytes));
}
// The iteration count is fixed at 2 because a single pass with 1-byte pieces already makes one
// PushBytes call for each byte of the movie.
BENCHMARK(BM_PushBytes)->Arg(1)->Arg(1024)->Arg(65536)->Unit(benchmark::kMillisecond)
    ->Iterations(2);

std::vector<uint8_t> PackedMatrices(size_t count) {
    BitWriter writer;
    // The values change with the index, so the reader does not meet one matrix repeated: the last
    // two run up to 81900 and -28665 at index 4095.
    for (size_t i = 0; i < count; i++)
        writer.WriteMatrix({int32_t(0x10000 + i), int32_t(i), -int32_t(i), 0x8000,
                            int32_t(i * 20), -int32_t(i * 7)});
    return writer.TakeBytes();
}

void BM_ReadMatrix(benchmark::State& state) {
    std::vector<uint8_t> bytes = PackedMatrices(4096);
    for (auto _ : state) {
        TagReader reader;
        reader.Attach(bytes.data(), int32_t(bytes.size()));
        // The count must match the 4096 matrices packed above, since the loop has no other test
        // for the end of the data.
        for (int i = 0; i < 4096; i++) benchmark::DoNotOptimize(reader.ReadMatrix());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 4096);
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadMatrix);

void BM_ReadBits(benchmark::State& state) {
    std::vector<uint8_t> bytes(1 << 16, 0xA5);
    uint32_t width = uint32_t(state.range(0));
    // Rounds down so that no read passes the end: 524,288 bits at width 13 give 40,329 fields and
    // leave 11 bits unread.
    size_t fields = bytes.size() * 8 / width;
    for (auto _ : state) {
        TagReader reader;
        reader.Attach(bytes.data(), int32_t(bytes.size()));
        uint32_t sum = 0;
        // Adding up the fields gives every read a use; the unsigned sum may wrap without harm.
        for (size_t i = 0; i < fields; i++) sum += reader.ReadBits(width);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * fields));
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadBits)->Arg(1)->Arg(5)->Arg(13)->Arg(32);

}  // namespace
}  // namespace qvz

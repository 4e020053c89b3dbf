// Headless frames per second of the demo movie at 550x400 and 1920x1080:
// our frame tick plus render of its 24 images (PNG writing off) against
// cairo drawing the same frame content, exported from the same stage, in the
// same run. Both sides are timed in thread CPU time; a ratio below 1 means
// we are faster. Ours redraws only the dirty rectangles, as it plays; with
// full_redraw every image is rebuilt and drawn whole, as cairo's are. Before timing, every image of ours is compared with cairo's
// and the benchmark refuses to report when they do not show the same frame.
// QVZ_DEMOBENCH_PNG=dir keeps both images of every frame for inspection.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "render/png_writer.h"
#include "tests/support/demo_player.h"
#include "tests/support/stage_export.h"

namespace qvz {
namespace {

constexpr int DEMO_IMAGES = 24;
// Mean channel difference (of 255) of an image above which the two renders
// are taken to show different frames rather than different anti-aliasing:
// the demo's images differ by about 0.1 to 0.4, and leaving out only the
// strokes already gives about 1.
constexpr double SAME_FRAME_LIMIT = 0.75;

double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// How far cairo's drawing of the exports is from our images.
struct Difference {
    double mean = 0;   // over all images
    double worst = 0;  // the image that differs most
};

// Plays the demo once, exporting every image and comparing it with ours;
// false when the demo does not play.
bool ExportDemo(const std::vector<uint8_t>& movie, int32_t width, int32_t height,
                std::vector<stage::Frame>& frames, Difference& difference) {
    auto demo = std::make_unique<DemoPlayer>();
    if (!demo->Load(movie, width, height)) return false;
    const char* keep = std::getenv("QVZ_DEMOBENCH_PNG");
    for (int k = 0; k < DEMO_IMAGES; ++k) {
        demo->ShowImage(k, false);
        frames.push_back(stage::ExportFrame(demo->player));
        stage::Canvas canvas(frames.back());
        stage::DrawFrame(canvas.cr, frames.back());
        double d = stage::MeanChannelDifference(demo->player.display.deviceBitmap, canvas.surface);
        difference.mean += d / DEMO_IMAGES;
        difference.worst = std::max(difference.worst, d);
        if (keep) {
            char name[64];
            std::snprintf(name, sizeof name, "/%dx%d-%02d", int(width), int(height), k);
            WritePng((keep + std::string(name) + "-qvz.png").c_str(), demo->player.display.deviceBitmap);
            cairo_surface_write_to_png(canvas.surface, (keep + std::string(name) + "-cairo.png").c_str());
        }
    }
    return true;
}

// cairo drawing every image once onto one surface, in thread CPU seconds.
double CairoSeconds(stage::Canvas& canvas, const std::vector<stage::Frame>& frames) {
    double start = ThreadSeconds();
    for (const stage::Frame& f : frames) {
        stage::DrawFrame(canvas.cr, f);
        cairo_surface_flush(canvas.surface);
    }
    return ThreadSeconds() - start;
}

void BM_HeadlessDemo(benchmark::State& state) {
    int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
    bool whole = state.range(2) != 0;
    std::vector<uint8_t> movie = ReadDemo();
    std::vector<stage::Frame> frames;
    Difference difference;
    if (!ExportDemo(movie, width, height, frames, difference)) {
        state.SkipWithError("the demo did not play (run from the project folder)");
        return;
    }
    if (difference.worst > SAME_FRAME_LIMIT) {
        std::string message = "cairo's images of the demo differ from ours: mean channel difference " +
                              std::to_string(difference.worst);
        state.SkipWithError(message.c_str());
        return;
    }
    // The two sides alternate, so that both see the same machine load.
    stage::Canvas canvas(frames.front());
    CairoSeconds(canvas, frames);  // warm-up
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto demo = std::make_unique<DemoPlayer>();
        // Timed in this thread's CPU time, so it renders on this thread alone.
        demo->player.display.renderBands.SetThreads(1);
        if (!demo->Load(movie, width, height)) {
            state.SkipWithError("the demo did not load");
            return;
        }
        double start = ThreadSeconds();
        for (int k = 0; k < DEMO_IMAGES; ++k) demo->ShowImage(k, whole);
        double seconds = ThreadSeconds() - start;
        benchmark::DoNotOptimize(demo->player.display.deviceBitmap.bits);
        state.SetIterationTime(seconds);
        ours += seconds;
        theirs += CairoSeconds(canvas, frames);
    }
    double images = double(state.iterations()) * DEMO_IMAGES;
    double ms = 1000 * ours / images, cairoMs = 1000 * theirs / images;
    state.counters["frames_per_second"] = 1000 / ms;
    state.counters["ms/frame"] = ms;
    state.counters["cairo_ms"] = cairoMs;
    state.counters["ratio"] = ms / cairoMs;
    state.counters["mean_diff"] = difference.mean;
    state.counters["worst_diff"] = difference.worst;
}
BENCHMARK(BM_HeadlessDemo)
    ->ArgNames({"width", "height", "full_redraw"})
    ->ArgsProduct({{550}, {400}, {0, 1}})
    ->ArgsProduct({{1920}, {1080}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qvz

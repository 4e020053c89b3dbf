// The headless end-to-end figure: images a second of `qvzplay --headless
// --png` (RunHeadless itself: load, frame ticks, redraws, PNG files) on a
// heavy movie, 800 translucent curved circles in a clip that moves and turns
// every frame, against cairo drawing the same frames (exported from the same
// stage) and writing each with its own PNG writer, in one run. Ours runs with
// one render thread and with the pool. Times are wall-clock seconds, since
// the pool and the PNG writer work on other threads; a ratio below 1 means
// we are faster. BM_OverlapRedraw times the same frames ticked and redrawn
// whole (no PNG), one thread and the pool, against cairo drawing them. `cores` is the processors this process may use.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "authoring/source_compiler.h"
#include "player/render_bands.h"
#include "shell/headless_player.h"
#include "tests/support/demo_player.h"
#include "tests/support/stage_export.h"

namespace qvz {
namespace {

constexpr int HEAVY_IMAGES = 8;
constexpr int HEAVY_CIRCLES = 800;

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A circle of four quadratic pieces, radius r twips, centred on the origin.
std::string CircleShape(int id, int r, const std::string& colour) {
    std::string s = std::to_string(r), m = std::to_string(-r), b = std::to_string(r + 20),
                nb = std::to_string(-r - 20);
    return "shape " + std::to_string(id) + " form 3 bounds " + nb + " " + b + " " + nb + " " + b +
           " {\n  fillstyle solid " + colour + "\n  move " + s + " 0 fill0 1\n  curve 0 " + s +
           " " + m + " 0\n  curve " + m + " 0 0 " + m + "\n  curve 0 " + m + " " + s +
           " 0\n  curve " + s + " 0 0 " + s + "\n}\n";
}

std::string HeavySource() {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> byte(0, 255), alpha(16, 47), spread(-1600, 1600),
        radius(2000, 3600);
    std::string header = "movie version 6 rect 0 11000 0 8000 rate 24 frames " +
                         std::to_string(HEAVY_IMAGES) + "\nbackground #f0f0f0\n";
    std::string s = "clip 900 frames 1 {\n";
    std::string shapes;
    for (int k = 0; k < HEAVY_CIRCLES; ++k) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "#%02x%02x%02x%02x", byte(rng), byte(rng), byte(rng),
                      alpha(rng));
        shapes += CircleShape(k + 1, radius(rng), colour);
        s += "place " + std::to_string(k + 1) + " depth " + std::to_string(k + 1) +
             " matrix 1 0 0 1 " + std::to_string(spread(rng)) + " " + std::to_string(spread(rng)) +
             "\n";
    }
    s = header + shapes + s + "frame\n}\nplace 900 depth 1 matrix 1 0 0 1 5500 4000\nframe\n";
    for (int k = 1; k < HEAVY_IMAGES; ++k) {
        double a = 0.06 * k;
        char line[160];
        std::snprintf(
            line, sizeof line, "place2 depth 1 modify matrix %.3f %.3f %.3f %.3f %d %d\nframe\n",
            std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 5500 - 40 * k, 4000 + 25 * k);
        s += line;
    }
    return s + "end\n";
}

// The heavy movie, compiled once into a file the headless runs read.
struct HeavyMovie {
    std::string folder;
    std::string path;
    std::string error;
    std::vector<uint8_t> bytes;

    HeavyMovie() {
        char name[] = "/tmp/qvz-headless-bench-XXXXXX";
        if (!mkdtemp(name)) {
            error = "no temporary folder";
            return;
        }
        folder = name;
        SourceError compileError;
        if (!CompileMovieSource(HeavySource(), CompileOptions(), bytes, compileError)) {
            error = std::to_string(compileError.line) + ": " + compileError.message;
            return;
        }
        path = folder + "/heavy.qvz";
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) {
            path.clear();
            error = "cannot write the movie";
            return;
        }
        bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        if (std::fclose(out) != 0 || !written) {
            path.clear();
            error = "cannot write the movie";
        }
    }
    ~HeavyMovie() {
        for (int k = 0; k < HEAVY_IMAGES; ++k) {
            std::remove(ImagePath("qvz", k).c_str());
            std::remove(ImagePath("cairo", k).c_str());
        }
        std::remove(path.c_str());
        rmdir(folder.c_str());
    }
    std::string ImagePath(const char* side, int k) const {
        return folder + "/" + side + "-" + std::to_string(k) + ".png";
    }
};

const HeavyMovie& Heavy() {
    static HeavyMovie movie;
    return movie;
}

// The heavy movie in a player as the headless run plays it, redrawn with
// `threads`; null when it does not play.
std::unique_ptr<DemoPlayer> PlayHeavy(int32_t width, int32_t height, int threads) {
    auto heavy = std::make_unique<DemoPlayer>();
    heavy->player.display.renderBands.SetThreads(threads);
    if (!heavy->Load(Heavy().bytes, width, height)) return nullptr;
    return heavy;
}

std::vector<stage::Frame> ExportHeavy(int32_t width, int32_t height) {
    std::vector<stage::Frame> frames;
    std::unique_ptr<DemoPlayer> heavy = PlayHeavy(width, height, 1);
    if (!heavy) return frames;
    for (int k = 0; k < HEAVY_IMAGES; ++k) {
        heavy->ShowImage(k, false);
        frames.push_back(stage::ExportFrame(heavy->player));
    }
    return frames;
}

// cairo drawing every frame, each written as a PNG when `png`, wall seconds.
double CairoSeconds(const std::vector<stage::Frame>& frames, bool png) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frames[0].width, frames[0].height);
    cairo_t* cr = cairo_create(surface);
    double start = WallSeconds();
    for (size_t k = 0; k < frames.size(); ++k) {
        stage::DrawFrame(cr, frames[k]);
        cairo_surface_flush(surface);
        if (png) cairo_surface_write_to_png(surface, Heavy().ImagePath("cairo", int(k)).c_str());
    }
    double seconds = WallSeconds() - start;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return seconds;
}

void Report(benchmark::State& state, double ours, double theirs, int threads) {
    double images = double(state.iterations()) * HEAVY_IMAGES;
    state.counters["frames_per_second"] = images / ours;
    state.counters["cairo_frames_per_second"] = images / theirs;
    state.counters["ratio"] = ours / theirs;
    state.counters["threads"] = threads;
    state.counters["cores"] = AvailableCores();
}

// Threads 0: the default (the cores available, at most 8).
int ThreadsOf(benchmark::State& state) {
    return state.range(2) == 0 ? DefaultRenderThreads() : int(state.range(2));
}

// The case's frames as cairo draws them; false (the case skipped) when the
// movie could not be made or played.
bool ExportCase(benchmark::State& state, std::vector<stage::Frame>& frames) {
    if (Heavy().path.empty()) {
        state.SkipWithError(("the heavy movie could not be made: " + Heavy().error).c_str());
        return false;
    }
    frames = ExportHeavy(int32_t(state.range(0)), int32_t(state.range(1)));
    if (frames.size() == size_t(HEAVY_IMAGES)) return true;
    state.SkipWithError("the heavy movie did not play");
    return false;
}

void BM_HeadlessPng(benchmark::State& state) {
    int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
    int threads = ThreadsOf(state);
    std::vector<stage::Frame> frames;
    if (!ExportCase(state, frames)) return;
    PlayerOptions options;
    options.headless = true;
    options.movie = Heavy().path;
    options.pngPattern = Heavy().folder + "/qvz-%d.png";
    options.width = width;
    options.height = height;
    options.renderThreads = threads;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        double start = WallSeconds();
        int status = RunHeadless(options, stderr);
        double seconds = WallSeconds() - start;
        if (status != 0) {
            state.SkipWithError("the headless run failed");
            return;
        }
        state.SetIterationTime(seconds);
        ours += seconds;
        theirs += CairoSeconds(frames, true);
    }
    Report(state, ours, theirs, threads);
}
BENCHMARK(BM_HeadlessPng)
    ->ArgNames({"width", "height", "threads"})
    ->ArgsProduct({{550}, {400}, {1, 0}})
    ->ArgsProduct({{1920}, {1080}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Every image redrawn whole, so both sides draw the same full frames.
void BM_OverlapRedraw(benchmark::State& state) {
    int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
    int threads = ThreadsOf(state);
    std::vector<stage::Frame> frames;
    if (!ExportCase(state, frames)) return;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        std::unique_ptr<DemoPlayer> heavy = PlayHeavy(width, height, threads);
        if (!heavy) {
            state.SkipWithError("the heavy movie did not load");
            return;
        }
        double start = WallSeconds();
        for (int k = 0; k < HEAVY_IMAGES; ++k) heavy->ShowImage(k, true);
        double seconds = WallSeconds() - start;
        state.SetIterationTime(seconds);
        ours += seconds;
        theirs += CairoSeconds(frames, false);
    }
    Report(state, ours, theirs, threads);
}
BENCHMARK(BM_OverlapRedraw)
    ->ArgNames({"width", "height", "threads"})
    ->ArgsProduct({{550}, {400}, {1, 0}})
    ->ArgsProduct({{1920}, {1080}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qvz

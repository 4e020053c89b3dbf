// Pointer tracking over a stage of 2,000 buttons (a 50 x 40 grid, each with
// a square hit area): a mouse move that crosses buttons and gaps, and the
// frame tick's re-tracking of a still pointer. Each figure carries the ratio
// to cairo testing the same 2,000 squares for the same points (topmost
// first, cairo_in_fill), measured in the same run; below 1 we are faster.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "authoring/source_compiler.h"
#include "player/player.h"
#include "platform/clock.h"

namespace qvz {
namespace {

constexpr int COLUMNS = 50, ROWS = 40;
constexpr int PITCH_X = 220, PITCH_Y = 200, SIDE = 160;  // twips

std::string ButtonGridSource() {
    std::string s = "movie version 6 rect 0 11000 0 8000 rate 24 frames 1\nbackground #ffffff\n";
    for (int id = 1; id <= 2; id++)
        s += "shape " + std::to_string(id) + " form 1 bounds 0 160 0 160 {\n  fillstyle solid " +
             (id == 1 ? "#2060c0" : "#60a0ff") +
             "\n  move 0 0 fill0 1\n  line 160 0\n  line 0 160\n  line -160 0\n  line 0 -160\n}\n";
    s += "button 5 {\n  part up 1 layer 1\n  part over 2 layer 1\n  part hit 1 layer 2\n}\n";
    for (int i = 0; i < COLUMNS * ROWS; i++)
        s += "place2 depth " + std::to_string(i * 4 + 1) + " id 5 matrix 1 0 0 1 " +
             std::to_string((i % COLUMNS) * PITCH_X) + " " + std::to_string((i / COLUMNS) * PITCH_Y) + "\n";
    return s + "frame\nend\n";
}

// Pointer positions in pixels (the view is 550 x 400: one pixel per 20 twips).
std::vector<Point> Path() {
    std::vector<Point> points;
    for (int k = 0; k < 256; k++) points.push_back({(k * 37) % 550, (k * 53) % 400});
    return points;
}

// The peer: the same squares as cairo paths, tested from the top down.
double CairoNanosPerPoint(const std::vector<Point>& points, int repeats) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 550, 400);
    cairo_t* cr = cairo_create(surface);
    int found = 0;
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; r++)
        for (Point p : points)
            for (int i = COLUMNS * ROWS - 1; i >= 0; i--) {
                cairo_new_path(cr);
                cairo_rectangle(cr, (i % COLUMNS) * PITCH_X / 20.0, (i / COLUMNS) * PITCH_Y / 20.0, SIDE / 20.0,
                                SIDE / 20.0);
                if (cairo_in_fill(cr, p.x, p.y)) {
                    found++;
                    break;
                }
            }
    double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(found);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return ns / (double(repeats) * double(points.size()));
}

// A view that draws once for each time it was asked to.
class AskedHost : public PlayerHost {
public:
    bool asked = false;
    void Invalidate(const Rect&) override { asked = true; }
};

struct GridPlayer {
    VirtualClock clock;
    AskedHost host;
    Player player{clock, host};
    bool ready = false;
    GridPlayer() {
        std::vector<uint8_t> movie;
        SourceError error;
        if (!CompileMovieSource(ButtonGridSource(), CompileOptions(), movie, error)) return;
        player.PushBytes(movie.data(), movie.size());
        player.CheckFirstFrame();
        player.FinishLoad(true);
        ready = player.display.SetViewSize(550, 400);
        player.display.Render();
    }
};

void BM_MouseMoveOver2000Buttons(benchmark::State& state) {
    GridPlayer grid;
    if (!grid.ready) {
        state.SkipWithError("cannot load the grid");
        return;
    }
    std::vector<Point> points = Path();
    size_t k = 0;
    auto start = std::chrono::steady_clock::now();
    int64_t moves = 0;
    for (auto _ : state) {
        grid.player.input.MouseMove(points[k++ % points.size()], false);
        if (grid.host.asked) {
            grid.host.asked = false;
            grid.player.display.Render();  // the view's draw that the move asked for
        }
        moves++;
    }
    double ours = double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count()) /
                  double(moves);
    state.counters["vs_cairo"] = ours / CairoNanosPerPoint(points, 4);
}

void BM_StillPointerReTrack2000Buttons(benchmark::State& state) {
    GridPlayer grid;
    if (!grid.ready) {
        state.SkipWithError("cannot load the grid");
        return;
    }
    Point still{5, 5};  // over the first button
    grid.player.input.MouseMove(still, false);
    auto start = std::chrono::steady_clock::now();
    int64_t runs = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(grid.player.input.TrackAt(still, false, false));
        runs++;
    }
    double ours = double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count()) /
                  double(runs);
    state.counters["vs_cairo"] = ours / CairoNanosPerPoint(std::vector<Point>(64, still), 4);
}

BENCHMARK(BM_MouseMoveOver2000Buttons)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StillPointerReTrack2000Buttons)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qvz

// The frame tick plus render of a 1,000-instance movie with one instance
// moving per frame and with all moving (dirty rectangles make the first far
// cheaper), and the time from start to the first image written. The demo's
// frames per second against cairo are in demo_bench.cpp.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "authoring/source_compiler.h"
#include "player/player.h"
#include "platform/clock.h"
#include "shell/headless_player.h"

namespace qvz {
namespace {

constexpr int GRID = 40;  // 40 x 25 = 1,000 instances
constexpr int INSTANCES = 1000;
constexpr int FRAMES = 120;

// Appends formatted text; plain appends keep the compiler's string
// warnings quiet in optimised builds.
void AppendFormat(std::string& out, const char* format, int a, int b, int c) {
    char line[128];
    std::snprintf(line, sizeof line, format, a, b, c);
    out.append(line);
}

std::string SquaresSource(bool allMove) {
    std::string s;
    AppendFormat(s, "movie version 6 rect 0 11000 0 8000 rate 24 frames %d\n", FRAMES, 0, 0);
    s.append("background #ffffff\nshape 1 form 1 bounds 0 200 0 200 {\n"
             "  fillstyle solid #2060c0\n  move 0 0 fill0 1\n  line 200 0\n  line 0 200\n"
             "  line -200 0\n  line 0 -200\n}\n");
    auto x = [](int i, int frame) { return (i % GRID) * 270 + (frame % 20) * 2; };
    auto y = [](int i) { return (i / GRID) * 310; };
    for (int i = 0; i < INSTANCES; i++)
        AppendFormat(s, "place 1 depth %d matrix 1 0 0 1 %d %d\n", i + 1, x(i, 0), y(i));
    s.append("frame\n");
    for (int frame = 1; frame < FRAMES; frame++) {
        for (int i = 0; i < INSTANCES; i++) {
            if (!allMove && i != frame % INSTANCES) continue;
            AppendFormat(s, "place2 depth %d modify matrix 1 0 0 1 %d %d\n", i + 1, x(i, frame), y(i));
        }
        s.append("frame\n");
    }
    s.append("end\n");
    return s;
}

void BM_TickAndRender(benchmark::State& state) {
    bool allMove = state.range(0) != 0;
    std::vector<uint8_t> movie;
    SourceError error;
    if (!CompileMovieSource(SquaresSource(allMove), CompileOptions(), movie, error)) {
        state.SkipWithError("cannot compile the movie");
        return;
    }
    VirtualClock clock;
    PlayerHost host;
    Player player(clock, host);
    player.PushBytes(movie.data(), movie.size());
    player.CheckFirstFrame();
    player.FinishLoad(true);
    player.looping = false;
    player.display.SetViewSize(550, 400);
    player.display.Render();
    for (auto _ : state) {
        if (player.currentFrame >= FRAMES - 1) {
            state.PauseTiming();
            player.GotoFrame(0);
            player.Play(false);
            player.display.Render();
            state.ResumeTiming();
        }
        clock.Advance(player.frameInterval);
        player.Tick(true);
        player.display.Render();
    }
}
BENCHMARK(BM_TickAndRender)->ArgName("all_move")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_StartToFirstImage(benchmark::State& state) {
    PlayerOptions options;
    options.headless = true;
    options.movie = "examples/demo.qvz";
    options.frames = 1;
    options.pngPattern = "/tmp/qvz-bench-first-%d.png";
    for (auto _ : state) {
        if (RunHeadless(options, stderr) != 0) {
            state.SkipWithError("the demo did not play (run from the project folder)");
            return;
        }
    }
    std::remove("/tmp/qvz-bench-first-0.png");
}
BENCHMARK(BM_StartToFirstImage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qvz

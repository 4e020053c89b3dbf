// Rasterizer benchmark: milliseconds per frame for five scenes at two sizes,
// at factors 1, 2 and 4, with the vector blend on and off, each with the
// ratio to cairo drawing the same paths (default anti-aliasing) at the same
// size, measured in the same run in alternating rounds (the fastest frame
// of each side, thread CPU time). A ratio below 1 means we are faster.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <random>
#include <string>

#include "tests/render/vector_scene.h"

namespace qvz::scene {
namespace {

struct Size {
    int32_t w, h;
};

Item Background(Size s) {
    Item i;
    AddRect(i.path, 0, 0, s.w, s.h);
    i.color = PackRGBA(255, 255, 255, 255);
    return i;
}

RGBA RandomColor(std::mt19937& rng, uint32_t alpha = 255) {
    return PackRGBA(rng() & 0xFF, rng() & 0xFF, rng() & 0xFF, alpha);
}

// 2000 random pentagons: 10,000 edges.
Scene ManyEdges(Size s) {
    Scene scene{s.w, s.h, {Background(s)}};
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(0, 1);
    for (int k = 0; k < 2000; ++k) {
        Item i;
        double cx = u(rng) * s.w, cy = u(rng) * s.h, r = (0.02 + 0.05 * u(rng)) * s.h;
        for (int v = 0; v < 5; ++v) {
            double a = v * 2 * M_PI / 5 + u(rng);
            i.path.push_back({v == 0 ? PathOp::Move : PathOp::Line, cx + r * std::cos(a), cy + r * std::sin(a), 0, 0});
        }
        i.color = RandomColor(rng);
        scene.items.push_back(i);
    }
    return scene;
}

// One star of 500 points (1000 edges) over the whole frame.
Scene Starburst(Size s) {
    Scene scene{s.w, s.h, {Background(s)}};
    Item i;
    double cx = s.w / 2.0, cy = s.h / 2.0, r = 0.75 * std::max(s.w, s.h);
    for (int v = 0; v < 1000; ++v) {
        double a = v * M_PI / 500, rr = (v & 1) ? r * 0.05 : r;
        i.path.push_back({v == 0 ? PathOp::Move : PathOp::Line, cx + rr * std::cos(a), cy + rr * std::sin(a), 0, 0});
    }
    i.color = PackRGBA(200, 40, 30, 255);
    scene.items.push_back(i);
    return scene;
}

// Ten translucent layers, each covering the whole frame.
Scene TranslucentLayers(Size s) {
    Scene scene{s.w, s.h, {Background(s)}};
    std::mt19937 rng(3);
    for (int k = 0; k < 10; ++k) {
        Item i;
        AddRect(i.path, 0, 0, s.w, s.h);
        i.color = RandomColor(rng, 96);
        scene.items.push_back(i);
    }
    return scene;
}

// 800 translucent circles over the middle of the frame: hundreds of fills
// are active over the same pixels, above one opaque background.
Scene DeepOverlap(Size s) {
    Scene scene{s.w, s.h, {Background(s)}};
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    for (int k = 0; k < 800; ++k) {
        Item i;
        double cx = (0.3 + 0.4 * u(rng)) * s.w, cy = (0.3 + 0.4 * u(rng)) * s.h, r = (0.25 + 0.2 * u(rng)) * s.h;
        AddCircle(i.path, cx, cy, r);
        i.color = RandomColor(rng, 16 + (rng() & 31));
        scene.items.push_back(i);
    }
    return scene;
}

// Linear and radial gradients over overlapping circles and bands.
Scene Gradients(Size s) {
    Scene scene{s.w, s.h, {Background(s)}};
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(0, 1);
    for (int k = 0; k < 24; ++k) {
        Item i;
        double cx = u(rng) * s.w, cy = u(rng) * s.h, r = (0.15 + 0.2 * u(rng)) * s.h;
        if (k % 3 == 0) {
            AddRect(i.path, 0, cy - r / 2, s.w, cy + r / 2);
        } else {
            AddCircle(i.path, cx, cy, r);
        }
        i.paint = (k & 1) ? Paint::Radial : Paint::Linear;
        i.stops = {{0, RandomColor(rng)}, {128, RandomColor(rng)}, {255, RandomColor(rng)}};
        double scale = 2 * r / 32768, a = u(rng) * M_PI;
        double g[6] = {scale * std::cos(a), scale * std::sin(a), -scale * std::sin(a), scale * std::cos(a), cx, cy};
        std::copy(g, g + 6, i.gradient);
        scene.items.push_back(i);
    }
    return scene;
}

using SceneMaker = Scene (*)(Size);

// Thread CPU time in seconds: both sides are measured the same way, and a
// busy machine's preemption does not count against either.
double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Milliseconds of the fastest frame of `draw` in a round of at least 50 ms
// and three frames. Rounds of both sides alternate, so a busy machine slows
// both alike, and the fastest frame drops the ones it slowed (on a shared
// machine thread CPU time still grows while the processor is taken away).
template <typename Draw>
double FastestFrame(Draw&& draw) {
    int frames = 0;
    double start = ThreadSeconds(), now = start, best = 1e30;
    while (now - start < 0.05 || frames < 3) {
        double before = now;
        draw();
        now = ThreadSeconds();
        best = std::min(best, now - before);
        ++frames;
    }
    return 1000 * best;
}

struct CairoSide {
    explicit CairoSide(const Scene& s) : scene(s) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, scene.width, scene.height);
        cr = cairo_create(surface);
    }
    ~CairoSide() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    CairoSide(const CairoSide&) = delete;
    CairoSide& operator=(const CairoSide&) = delete;
    void Draw() {
        CairoDraw(cr, scene);
        cairo_surface_flush(surface);
    }
    const Scene& scene;
    cairo_surface_t* surface;
    cairo_t* cr;
};

constexpr int ROUNDS = 7;

// 32-bit FNV-1a of the frame's pixels, shown so that two builds can be
// compared for identical output.
double PixelHash(const DeviceBitmap& b) {
    uint32_t h = 2166136261u;
    for (int32_t y = 0; y < b.height; ++y) {
        const uint8_t* row = b.bits + ptrdiff_t(y) * b.stride;
        for (int32_t i = 0; i < 4 * b.width; ++i) h = (h ^ row[i]) * 16777619u;
    }
    return double(h);
}

void RunScene(benchmark::State& state, SceneMaker make, Size size, int32_t aa, bool vectorBlend) {
    Scene scene = make(size);
    QvzRenderer ours(scene, aa, vectorBlend);
    CairoSide cairo(scene);
    ours.Render();
    cairo.Draw();
    for (auto _ : state) {
        ours.Render();
        benchmark::DoNotOptimize(ours.bitmap.bits);
    }
    double ms = 1e30, cairoMs = 1e30;
    for (int round = 0; round < ROUNDS; ++round) {
        ms = std::min(ms, FastestFrame([&] { ours.Render(); }));
        cairoMs = std::min(cairoMs, FastestFrame([&] { cairo.Draw(); }));
    }
    state.counters["ms/frame"] = ms;
    state.counters["cairo_ms"] = cairoMs;
    state.counters["ratio"] = ms / cairoMs;
    state.counters["edges"] = double(ours.EdgeCount());
    state.counters["hash"] = PixelHash(ours.bitmap);
}

void RegisterAll() {
    struct Named {
        const char* name;
        SceneMaker make;
    };
    const Named scenes[] = {{"edges10k", ManyEdges}, {"starburst1k", Starburst},
                            {"layers10", TranslucentLayers}, {"gradients", Gradients},
                            {"overlap800", DeepOverlap}};
    const Size sizes[] = {{550, 400}, {1920, 1080}};
    for (const Named& n : scenes) {
        for (Size s : sizes) {
            for (int32_t aa : {1, 2, 4}) {
                for (bool vec : {true, false}) {
                    std::string name = std::string("render/") + n.name + "/" + std::to_string(s.w) + "x" +
                                       std::to_string(s.h) + "/aa" + std::to_string(aa) + (vec ? "/vector" : "/scalar");
                    benchmark::RegisterBenchmark(name.c_str(), RunScene, n.make, s, aa, vec)
                        ->Unit(benchmark::kMillisecond)
                        ->MinTime(0.1);
                }
            }
        }
    }
}

const int registered = (RegisterAll(), 0);

}  // namespace
}  // namespace qvz::scene

// Rasterizer benchmark: milliseconds per frame for eight scenes at two sizes,
// at factors 1, 2 and 4, with the vector blend on and off, and for a comb of
// 600,000 edges on one 2000 x 2000 frame at factors 1 and 4, each with the
// ratio to cairo drawing the same paths (default anti-aliasing) at the same
// size, measured in the same run in alternating rounds (the fastest frame of
// each side, thread CPU time). A ratio below 1 means we are faster.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <deque>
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

using Uniform = std::uniform_real_distribution<double>;

// A polygon of n corners on the circle of radius r around (cx, cy), each
// turned by a random fraction of a radian from its even place.
void AddJitteredPolygon(std::vector<PathOp>& p, double cx, double cy, double r, int n, std::mt19937& rng,
                        Uniform& u) {
    for (int v = 0; v < n; ++v) {
        double a = v * 2 * M_PI / n + u(rng);
        p.push_back({v == 0 ? PathOp::Move : PathOp::Line, cx + r * std::cos(a), cy + r * std::sin(a), 0, 0});
    }
}

// 2000 random pentagons: 10,000 edges.
Scene ManyEdges(Size s) {
    Scene scene{s.w, s.h, {Background(s)}};
    std::mt19937 rng(1);
    Uniform u(0, 1);
    for (int k = 0; k < 2000; ++k) {
        Item i;
        double cx = u(rng) * s.w, cy = u(rng) * s.h, r = (0.02 + 0.05 * u(rng)) * s.h;
        AddJitteredPolygon(i.path, cx, cy, r, 5, rng, u);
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
    Uniform u(0, 1);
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
    Uniform u(0, 1);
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

// Where a scattered shape stands: its centre anywhere in the frame, its
// radius a share of the frame's height.
struct Spot {
    double cx, cy, r;
};

// `count` items over a white background, each placed at a random spot with
// a radius from r0 to r0 + r1 times the height and drawn by
// shape(item, k, spot) with the same random source.
template <typename Shape>
Scene Scattered(Size s, uint32_t seed, int count, double r0, double r1, Shape shape) {
    Scene scene{s.w, s.h, {Background(s)}};
    std::mt19937 rng(seed);
    Uniform u(0, 1);
    for (int k = 0; k < count; ++k) {
        Item i;
        double cx = u(rng) * s.w, cy = u(rng) * s.h, r = (r0 + r1 * u(rng)) * s.h;
        shape(i, k, Spot{cx, cy, r}, rng, u);
        scene.items.push_back(i);
    }
    return scene;
}

// 6000 small circles and triangles, a third of them translucent.
Scene SmallShapes(Size s) {
    return Scattered(s, 6, 6000, 0.004, 0.012, [](Item& i, int k, Spot p, std::mt19937& rng, Uniform& u) {
        if (k & 1) {
            AddCircle(i.path, p.cx, p.cy, p.r);
        } else {
            AddJitteredPolygon(i.path, p.cx, p.cy, p.r, 3, rng, u);
        }
        i.color = RandomColor(rng, k % 3 == 0 ? 128 : 255);
    });
}

// Square side 2 * half centred on (cx, cy), turned by angle a.
void AddTurnedSquare(std::vector<PathOp>& p, double cx, double cy, double half, double a) {
    for (int v = 0; v < 4; ++v) {
        double t = a + v * M_PI / 2 + M_PI / 4, r = half * std::sqrt(2.0);
        p.push_back({v == 0 ? PathOp::Move : PathOp::Line, cx + r * std::cos(t), cy + r * std::sin(t), 0, 0});
    }
}

// The matrix a, b, c, d, tx, ty that scales by (sx, sy), turns by angle a
// and moves to (cx, cy).
void ScaledTurn(double sx, double sy, double a, double cx, double cy, double* m) {
    const double g[6] = {sx * std::cos(a), sx * std::sin(a), -sy * std::sin(a), sy * std::cos(a), cx, cy};
    std::copy(g, g + 6, m);
}

// 300 large turned squares and circles with linear and radial gradients,
// each turned and scaled unevenly, a quarter with translucent stops.
Scene LargeGradients(Size s) {
    return Scattered(s, 7, 300, 0.3, 0.3, [](Item& i, int k, Spot p, std::mt19937& rng, Uniform& u) {
        if (k & 1) {
            AddCircle(i.path, p.cx, p.cy, p.r);
        } else {
            AddTurnedSquare(i.path, p.cx, p.cy, p.r * 0.8, u(rng) * M_PI);
        }
        i.paint = (k % 3 == 0) ? Paint::Radial : Paint::Linear;
        uint32_t alpha = k % 4 == 0 ? 160 : 255;
        i.stops = {{0, RandomColor(rng, alpha)}, {90, RandomColor(rng)}, {255, RandomColor(rng, alpha)}};
        double scale = 2 * p.r / 32768;
        ScaledTurn(scale * (0.5 + u(rng)), scale * (0.5 + u(rng)), u(rng) * 2 * M_PI, p.cx, p.cy, i.gradient);
    });
}

// Images the bitmap scenes paint from; they live as long as the program.
std::deque<BitmapImage>& SceneImages() {
    static std::deque<BitmapImage> images;
    return images;
}

// A 256 x 256 premultiplied image of rings and stripes; with alpha, its
// alpha falls from the centre outwards.
BitmapImage* PatternImage(uint32_t seed, bool alpha) {
    BitmapImage& image = SceneImages().emplace_back();
    if (!CreateBitmapImage(image, IMAGE_BGRA32, 256, 256)) return nullptr;
    image.hasAlpha = alpha;
    for (int32_t y = 0; y < 256; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.pixels + ptrdiff_t(y) * image.rowStride);
        for (int32_t x = 0; x < 256; ++x) {
            int32_t dx = x - 128, dy = y - 128, d = int32_t(std::sqrt(double(dx * dx + dy * dy)));
            uint32_t a = alpha ? uint32_t(std::max(40, 255 - d)) : 255;
            uint32_t red = (d * 8 + seed * 40) & 0xFF, green = (x * 3 + seed * 70) & 0xFF, blue = (y ^ x) & 0xFF;
            row[x] = PackBGRA(blue * (a + 1) >> 8, green * (a + 1) >> 8, red * (a + 1) >> 8, a);
        }
    }
    return &image;
}

// 80 turned and scaled bitmap squares from four images, clipped and tiled,
// opaque and with alpha, over a tiled backdrop.
Scene Bitmaps(Size s) {
    static BitmapImage* images[4] = {PatternImage(1, false), PatternImage(2, true), PatternImage(3, false),
                                     PatternImage(4, true)};
    Scene scene{s.w, s.h, {Background(s)}};
    Item back;
    AddRect(back.path, 0, 0, s.w, s.h);
    back.paint = Paint::Bitmap;
    back.image = images[0];
    back.tiled = true;
    ScaledTurn(1.5, 1.5, 0.3, 0, 0, back.gradient);
    scene.items.push_back(back);
    std::mt19937 rng(8);
    Uniform u(0, 1);
    for (int k = 0; k < 80; ++k) {
        Item i;
        double cx = u(rng) * s.w, cy = u(rng) * s.h, half = (0.1 + 0.2 * u(rng)) * s.h, a = u(rng) * M_PI;
        AddTurnedSquare(i.path, cx, cy, half, a);
        i.paint = Paint::Bitmap;
        i.image = images[k & 3];
        i.tiled = k % 3 == 0;
        // The image's centre on the square's centre, its side the square's.
        double scale = 2 * half / 256 * (i.tiled ? 0.5 : 1);
        ScaledTurn(scale, scale, a, 0, 0, i.gradient);
        i.gradient[4] = cx - (i.gradient[0] * 128 + i.gradient[2] * 128);
        i.gradient[5] = cy - (i.gradient[1] * 128 + i.gradient[3] * 128);
        scene.items.push_back(i);
    }
    return scene;
}

// One opaque fill of 300,000 downward spikes side by side: 600,000 edges,
// every one from the top row to the bottom row, all active on every
// scanline and many crossing the same sub-pixel.
Scene Comb(Size s) {
    Scene scene{s.w, s.h, {Background(s)}};
    Item i;
    const int spikes = 300000;
    const double pitch = double(s.w) / spikes;
    i.path.push_back({PathOp::Move, 0, 0, 0, 0});
    for (int k = 0; k < spikes; ++k) {
        i.path.push_back({PathOp::Line, (k + 0.5) * pitch, double(s.h), 0, 0});
        i.path.push_back({PathOp::Line, (k + 1) * pitch, 0, 0, 0});
    }
    i.color = PackRGBA(20, 60, 160, 255);
    scene.items.push_back(i);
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
double FastestFrame(Draw&& draw, int minFrames) {
    int frames = 0;
    double start = ThreadSeconds(), now = start, best = 1e30;
    while (now - start < 0.05 || frames < minFrames) {
        double before = now;
        draw();
        now = ThreadSeconds();
        best = std::min(best, now - before);
        ++frames;
    }
    return 1000 * best;
}

struct CairoSide {
    CairoSide(const Scene& s, bool smoothBitmaps) : scene(s), smooth(smoothBitmaps) {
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
        CairoDraw(cr, scene, smooth);
        cairo_surface_flush(surface);
    }
    const Scene& scene;
    bool smooth;
    cairo_surface_t* surface;
    cairo_t* cr;
};

// Rounds and frames a round: the comb's frames take a second or more.
struct Rounds {
    int rounds, minFrames;
};
constexpr Rounds SCENE_ROUNDS{7, 3};
constexpr Rounds COMB_ROUNDS{1, 1};
// Scenes whose warm-up frames (ours and cairo's) take longer than this get
// SLOW_ROUNDS, so that a case still runs in seconds.
constexpr double SLOW_PAIR_SECONDS = 0.3;
constexpr Rounds SLOW_ROUNDS{2, 1};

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

void RunScene(benchmark::State& state, SceneMaker make, Size size, int32_t aa, bool vectorBlend, Rounds rounds) {
    Scene scene = make(size);
    QvzRenderer ours(scene, aa, vectorBlend);
    CairoSide cairo(scene, aa > 1);
    if (rounds.rounds > 1) {
        // Warm-up frames, left out where frames take seconds.
        double start = ThreadSeconds();
        ours.Render();
        cairo.Draw();
        if (ThreadSeconds() - start > SLOW_PAIR_SECONDS) rounds = SLOW_ROUNDS;
    }
    for (auto _ : state) {
        ours.Render();
        benchmark::DoNotOptimize(ours.bitmap.bits);
    }
    double ms = 1e30, cairoMs = 1e30;
    for (int round = 0; round < rounds.rounds; ++round) {
        ms = std::min(ms, FastestFrame([&] { ours.Render(); }, rounds.minFrames));
        cairoMs = std::min(cairoMs, FastestFrame([&] { cairo.Draw(); }, rounds.minFrames));
    }
    state.counters["ms/frame"] = ms;
    state.counters["cairo_ms"] = cairoMs;
    state.counters["ratio"] = ms / cairoMs;
    state.counters["edges"] = double(ours.EdgeCount());
    state.counters["hash"] = PixelHash(ours.bitmap);
}

void Register(const char* scene, SceneMaker make, Size s, int32_t aa, bool vec, Rounds rounds) {
    std::string name = std::string("render/") + scene + "/" + std::to_string(s.w) + "x" + std::to_string(s.h) +
                       "/aa" + std::to_string(aa) + (vec ? "/vector" : "/scalar");
    benchmark::RegisterBenchmark(name.c_str(), RunScene, make, s, aa, vec, rounds)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.1);
}

void RegisterAll() {
    struct Named {
        const char* name;
        SceneMaker make;
    };
    const Named scenes[] = {{"edges10k", ManyEdges},       {"starburst1k", Starburst},
                            {"layers10", TranslucentLayers}, {"gradients", Gradients},
                            {"overlap800", DeepOverlap},     {"small6000", SmallShapes},
                            {"gradients300", LargeGradients}, {"bitmaps80", Bitmaps}};
    const Size sizes[] = {{550, 400}, {1920, 1080}};
    for (const Named& n : scenes) {
        for (Size s : sizes) {
            for (int32_t aa : {1, 2, 4}) {
                for (bool vec : {true, false}) Register(n.name, n.make, s, aa, vec, SCENE_ROUNDS);
            }
        }
    }
    // Without and with full anti-aliasing only: each comb frame takes seconds.
    for (int32_t aa : {1, 4}) Register("comb600k", Comb, {2000, 2000}, aa, true, COMB_ROUNDS);
}

const int registered = (RegisterAll(), 0);

}  // namespace
}  // namespace qvz::scene

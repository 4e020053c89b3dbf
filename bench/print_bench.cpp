// Printing: a vector page of 10,000 edges (ten even-odd polygons of 1,000
// edges, listed shuffled and half of them backwards, so every figure is
// found by chaining) and an 8 MB bitmap page of a small movie, each written
// into a PDF surface, against cairo doing the same work directly: drawing
// the polygons' paths in order into a PDF surface, and rasterizing the
// movie's page paths into an image of the bitmap page's size that it then
// paints into a PDF surface. Ratio = ours / cairo; below 1 we are faster.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "authoring/source_compiler.h"
#include "geom/matrix.h"
#include "player/player.h"
#include "player/print_movie.h"
#include "player/print_paths.h"
#include "platform/clock.h"
#include "render/edge_record.h"
#include "shell/print_cairo.h"

namespace qvz {
namespace {

constexpr int32_t PAGE = 5000;  // page units of the vector page
constexpr int POLYGONS = 10;
constexpr int SIDES = 1000;
// The next size up, 1673, would need 8,396,787 bytes and pass the 8,388,608 of 8 MB; 1672 needs
// 8,386,752.
constexpr int32_t BITMAP_PAGE = 1672;  // 1672 * 1672 * 3 bytes: just under 8 MB

// Counts the calling thread's CPU time alone, so work handed to other threads would go unmeasured.
// 2 s and 500,000,000 ns give 2.5.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

template <typename F>
double FastestMs(F&& work) {
    double best = 1e30;
    for (int round = 0; round < 7; round++) {
        double before = ThreadSeconds();
        work();
        best = std::min(best, ThreadSeconds() - before);
    }
    return 1000 * best;
}

// Reports success for each chunk, so cairo still generates the whole PDF but no file writing
// enters the timing.
cairo_status_t Discard(void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }

// A PDF page written to nowhere, in page units.
struct PdfPage {
    cairo_surface_t* surface;
    cairo_t* cr;
    PdfPage(int32_t width, int32_t height) {
        // cairo measures PDF surfaces in points, so the size is divided here, and the same factor
        // in cairo_scale lets callers draw in page units.
        surface = cairo_pdf_surface_create_for_stream(Discard, nullptr, width / PRINT_UNITS_PER_POINT,
                                                      height / PRINT_UNITS_PER_POINT);
        cr = cairo_create(surface);
        cairo_scale(cr, 1 / PRINT_UNITS_PER_POINT, 1 / PRINT_UNITS_PER_POINT);
    }
    // The page is emitted before its context goes, and finishing the surface writes the rest of
    // the PDF. Both benchmarks create the page inside the timed lambda, so this work is part of
    // the measured time.
    ~PdfPage() {
        cairo_show_page(cr);
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
    // A copy would destroy the same surface and context a second time.
    PdfPage(const PdfPage&) = delete;
    PdfPage& operator=(const PdfPage&) = delete;
};

// Our printer on a given context: one document of pages, no dialog.
class ContextPrinter : public CairoPrintDevice {
public:
    ContextPrinter(cairo_t* cr, int32_t width, int32_t height) : CairoPrintDevice(cr, width, height) {}
    bool ShowDialog(PrintDialogChoice&) override { return true; }
    bool StartDocument(const std::string&) override { return true; }
    // Page handling stays empty because the owner of the context ends the page, as PdfPage does in
    // its destructor.
    bool StartPage() override { return true; }
    bool EndPage() override { return true; }
    void EndDocument() override {}
};

// Holds the same outlines twice: ordered rings for cairo and linked single edges for our printer.
// The edges point into fills and into each other, so a copied object would still refer to the
// original's storage.
struct Polygons {
    // Sized in full at once, because edges keep the addresses of its elements and growth would
    // move them.
    std::vector<FillStyle> fills = std::vector<FillStyle>(POLYGONS);
    std::vector<std::vector<Point>> points;
    std::vector<EdgeRecord> edges;

    Polygons() {
        std::mt19937 random(7);
        for (int p = 0; p < POLYGONS; p++) {
            fills[p].id = uint32_t(p + 1);
            // Red wraps at 256, so polygon 7 gets 280 - 256 = 24; blue falls from 255 to 75
            // without wrapping.
            fills[p].color = RenderColor{uint16_t(40 * p % 256), 128, uint16_t(255 - 20 * p), 255};
            double cx = 800 + 380 * p, cy = 900 + 330 * p, r = 600 + 30 * p;
            std::vector<Point> ring;
            for (int k = 0; k < SIDES; k++) {
                // Seven waves around the ring move the radius between 0.8 r and 1.2 r. Coordinates
                // stay between 80 and 5264, so the int16_t casts below lose nothing.
                double a = 2 * M_PI * k / SIDES, wobble = 1 + 0.2 * std::sin(7 * a);
                ring.push_back({int32_t(cx + r * wobble * std::cos(a)), int32_t(cy + r * wobble * std::sin(a))});
            }
            for (int k = 0; k < SIDES; k++) {
                // The modulo closes the ring: side 999 runs from point 999 back to point 0.
                Point a = ring[k], b = ring[(k + 1) % SIDES];
                // Even-odd filling ignores direction, so a reversed edge leaves the filled area
                // unchanged.
                if (random() & 1) std::swap(a, b);
                EdgeRecord e;
                e.x0 = int16_t(a.x), e.y0 = int16_t(a.y), e.x1 = int16_t(b.x), e.y1 = int16_t(b.y);
                e.cx = int16_t((a.x + b.x) / 2), e.cy = int16_t((a.y + b.y) / 2);
                e.fill0 = &fills[p];
                e.rule = EDGE_TOGGLE;
                edges.push_back(e);
            }
            points.push_back(std::move(ring));
        }
        // Must come before linking: shuffling moves the records between slots, while the next
        // pointers hold slot addresses.
        std::shuffle(edges.begin(), edges.end(), random);
        EdgeRecord* head = nullptr;
        for (EdgeRecord& e : edges) {
            // Each edge links to the one before it in the vector, so the first ends the list with
            // null and the last is its head, which List returns.
            e.next = head;
            head = &e;
        }
    }
    const EdgeRecord* List() const { return &edges.back(); }
};

void VectorPage(benchmark::State& state) {
    Polygons polygons;
    auto ours = [&] {
        PdfPage page(PAGE, PAGE);
        ContextPrinter printer(page.cr, PAGE, PAGE);
        PathEmitter emitter(MatrixIdentity(), printer, Rect{0, PAGE, 0, PAGE});
        emitter.CopyEdges(polygons.List());
        emitter.EmitPaths(false);
    };
    auto cairo = [&] {
        PdfPage page(PAGE, PAGE);
        cairo_set_fill_rule(page.cr, CAIRO_FILL_RULE_EVEN_ODD);
        for (int p = 0; p < POLYGONS; p++) {
            const RenderColor& c = polygons.fills[p].color;
            // With no current point, cairo_line_to acts as a move. cairo_fill clears the path, so
            // each polygon starts afresh this way.
            for (const Point& q : polygons.points[p]) cairo_line_to(page.cr, q.x, q.y);
            cairo_close_path(page.cr);
            cairo_set_source_rgb(page.cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
            cairo_fill(page.cr);
        }
    };
    // This loop gives the library its own timing and warms up our side; the counters come from the
    // separate rounds below.
    for (auto _ : state) ours();
    double ms = FastestMs(ours), cairoMs = FastestMs(cairo);
    state.counters["ms/page"] = ms;
    state.counters["cairo_ms"] = cairoMs;
    state.counters["ratio"] = ms / cairoMs;
    state.counters["edges"] = double(polygons.edges.size());
}

// Both outlines close on themselves: the steps of shape 2, 3000 0, 0 3000, -3000 0 and 0 -3000,
// add up to zero. Shape 1 is placed twice, the second time turned and scaled.
const char* const MOVIE =
    "movie version 6 rect 0 8000 0 8000 rate 12 frames 1\nbackground #203040\n"
    "shape 1 form 3 bounds 0 4000 0 4000 {\n"
    "  fillstyle radial matrix 0.15 0 0 0.15 2000 2000 stops 0 #ffffffff 128 #40a0ffff 255 #103060ff\n"
    "  linestyle 60 #ffffffff\n"
    "  move 2000 0 fill0 1 stroke 1\n  curve 2000 0 0 2000\n  curve 0 2000 -2000 0\n"
    "  curve -2000 0 0 -2000\n  curve 0 -2000 2000 0\n}\n"
    "shape 2 form 1 bounds 0 3000 0 3000 {\n  fillstyle solid #d03030\n  linestyle 40 #000000\n"
    "  move 0 0 fill0 1 stroke 1\n  line 3000 0\n  line 0 3000\n  line -3000 0\n  line 0 -3000\n}\n"
    "place 1 depth 1 matrix 1 0 0 1 500 500\nplace 2 depth 2 matrix 1 0 0 1 4500 4500\n"
    "place 1 depth 3 matrix 0.8 0.3 -0.3 0.8 3500 1000\nframe\nend\n";

void BitmapPage(benchmark::State& state) {
    std::vector<uint8_t> movie;
    SourceError error;
    if (!CompileMovieSource(MOVIE, CompileOptions(), movie, error)) {
        state.SkipWithError("the movie does not compile");
        return;
    }
    VirtualClock clock;
    PlayerHost host;
    Player player(clock, host);
    // Timed in this thread's CPU time, so bitmap pages render on this thread alone.
    player.display.renderBands.SetThreads(1);
    // Loading happens once, outside both lambdas, so neither side's time includes it and both
    // print the same player.
    player.PushBytes(movie.data(), movie.size());
    player.CheckFirstFrame();
    player.FinishLoad(true);
    player.display.SetViewSize(400, 400);
    auto ours = [&] {
        PdfPage page(BITMAP_PAGE, BITMAP_PAGE);
        ContextPrinter printer(page.cr, BITMAP_PAGE, BITMAP_PAGE);
        PrintMovie(player, printer, {}, PRINT_FROM_REQUEST | PRINT_AS_BITMAP);
    };
    auto cairo = [&] {
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, BITMAP_PAGE, BITMAP_PAGE);
        cairo_t* cr = cairo_create(image);
        ContextPrinter painter(cr, BITMAP_PAGE, BITMAP_PAGE);
        // Without PRINT_AS_BITMAP the page is drawn as paths, which cairo rasterizes because this
        // context belongs to an image.
        PrintMovie(player, painter, {}, PRINT_FROM_REQUEST);
        cairo_destroy(cr);
        PdfPage page(BITMAP_PAGE, BITMAP_PAGE);
        // At offset 0, 0 one image pixel covers one page unit, so the image fills the page
        // exactly.
        cairo_set_source_surface(page.cr, image, 0, 0);
        cairo_paint(page.cr);
        // Drops this lambda's own reference; the page's context still holds the image as its
        // source until PdfPage is destroyed.
        cairo_surface_destroy(image);
    };
    for (auto _ : state) ours();
    double ms = FastestMs(ours), cairoMs = FastestMs(cairo);
    state.counters["ms/page"] = ms;
    state.counters["cairo_ms"] = cairoMs;
    state.counters["ratio"] = ms / cairoMs;
}

// The minimum time governs the state loop alone. The library may call the function again with more
// iterations, and each call repeats the setup and the seven rounds per side.
BENCHMARK(VectorPage)->Name("print/vector_page/10000_edges")->Unit(benchmark::kMillisecond)->MinTime(0.1);
BENCHMARK(BitmapPage)->Name("print/bitmap_page/8MB")->Unit(benchmark::kMillisecond)->MinTime(0.1);

}  // namespace
}  // namespace qvz

// Text benchmarks: a 2,000-glyph static text built into render data and
// rasterized (glyphs per second, with cairo filling the same outlines as the
// peer), and device-font text drawn per second with a cold and a warm glyph
// cache (cairo's own text drawing of the same line as the peer).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/text_device_freetype.h"
#include "render/device_bitmap.h"
#include "render/rasterizer.h"
#include "tests/text/font_fixture.h"
#include "text/glyph_render.h"

namespace qvz {
namespace {

// A multiple of PER_LINE: 2000 / 50 gives 40 full lines. A remainder would be counted in the glyph
// rates but not drawn, since the line loops use the integer quotient.
constexpr int32_t GLYPHS = 2000;
constexpr int32_t PER_LINE = 50;
// Holds the whole text: with 20 twips to a pixel, the last baseline is at 380 * 40 / 20 = 760 and
// the last glyph of a line starts at (200 + 49 * 300) / 20 = 745.
constexpr int32_t SIZE_PX = 800;
constexpr int32_t HEIGHT_TWIPS = 320;
// Limited by its two uses: the codes run from 'a' to 'z', and glyph indices 0 to 25 must fit the 5
// bits each one gets in the text records.
constexpr int32_t ADVANCE_TWIPS = 300;
constexpr int32_t LINE_TWIPS = 380;
constexpr int32_t GLYPH_KINDS = 26;

// Glyph k: an eight-pointed star-like outline, different per k.
std::vector<Point> GlyphPoints(int32_t k) {
    std::vector<Point> points;
    for (int32_t v = 0; v < 8; ++v) {
        double a = v * M_PI / 4 + k * 0.1;
        // Odd vertices move outwards with k: radius 200 at k = 0 gives a sharp star, 450 at k = 25
        // a regular octagon. No radius exceeds 450 around (450, -450), so x stays within 0..900
        // and y within -900..0, above the baseline.
        double r = v % 2 ? 200 + 10 * k : 450;
        points.push_back({int32_t(450 + r * std::cos(a)), int32_t(-450 + r * std::sin(a))});
    }
    return points;
}

struct TextScene {
    std::vector<uint8_t> fontBody;
    FontDefinition font;
    std::vector<uint8_t> text;

    TextScene() {
        test::FontRecipe recipe;
        recipe.name = "Bench";
        for (int32_t k = 0; k < GLYPH_KINDS; ++k) {
            test::GlyphWriter writer;
            std::vector<Point> p = GlyphPoints(k);
            writer.Polygon({p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]});
            recipe.glyphs.push_back(writer.Finish());
            recipe.codes.push_back(uint16_t('a' + k));
            recipe.advances.push_back(960);
        }
        fontBody = test::FontForm2Body(recipe);
        font = test::FontView(fontBody);

        BitWriter w;
        w.WriteMatrix(Matrix{});
        // The bit widths of a glyph index and of an advance. They must equal the widths passed to
        // WriteBits and WriteSignedBits below; a signed 10-bit field reaches 511, enough for the
        // advance of 300.
        w.WriteU8(5);
        w.WriteU8(10);
        for (int32_t line = 0; line < GLYPHS / PER_LINE; ++line) {
            w.WriteU8(0x0F);
            w.WriteU16(1);
            // The red value cycles through 0 to 220 in steps of 20, so it stays within a byte and
            // neighbouring lines differ in colour.
            w.WriteRGBA(PackRGBA(20 * (line % 12), 40, 200, 255), false);
            w.WriteU16(200);
            w.WriteU16(uint32_t(LINE_TWIPS * (line + 1)));
            w.WriteU16(HEIGHT_TWIPS);
            w.WriteU8(PER_LINE);
            for (int32_t i = 0; i < PER_LINE; ++i) {
                w.WriteBits(uint32_t((line * 7 + i) % GLYPH_KINDS), 5);
                w.WriteSignedBits(ADVANCE_TWIPS, 10);
            }
            // Fifty entries of 15 bits make 750 bits, which end inside a byte; the flush pads them
            // so the next line's first byte starts on a boundary.
            w.FlushBits();
        }
        w.WriteU8(0);
        text = w.TakeBytes();
    }
};

class Fonts : public FontDirectory {
public:
    const FontDefinition* font = nullptr;
    // The id is ignored, so whatever font number the text names resolves to the one font. With no
    // font set, the output is left untouched.
    bool FontById(uint16_t, FontDefinition* out) const override {
        if (!font) return false;
        *out = *font;
        return true;
    }
};

// Holds pointers into itself (the font, the bitmap and the rasterizer), so an instance must stay
// where it was constructed; a copy would still refer to the members of its source.
struct StaticTextRun {
    TextScene scene;
    Fonts fonts;
    DeviceBitmap bitmap;
    Rasterizer rasterizer;
    RenderPools pools;
    RenderObject object;
    Matrix device;

    StaticTextRun() {
        fonts.font = &scene.font;
        CreateDeviceBitmap(bitmap, FORMAT_32, SIZE_PX, SIZE_PX, false);
        rasterizer.AttachTarget(&bitmap, nullptr, 4);
        pools.rasterizer = &rasterizer;
        // Maps twips to sub-pixels: 20 twips make a pixel, and the factor 4 agrees with the 4
        // given to AttachTarget. A height of 320 twips becomes 64 sub-pixels, or 16 pixels.
        device = Matrix{4 * FIXED_ONE / 20, 0, 0, 4 * FIXED_ONE / 20, 0, 0};
    }
    // Runs before the members are destroyed, so the pools and the rasterizer still exist while the
    // object is released.
    ~StaticTextRun() { ReleaseRenderObject(pools, object); }

    void Build() {
        // Gives back the previous iteration's render data before building again, so repeated runs
        // do not pile up edges and fills. The release is therefore part of the measured time.
        ReleaseRenderObject(pools, object);
        StaticTextDefinition text{scene.text.data(), 0, int32_t(scene.text.size()), false};
        DrawStaticText(pools, object, fonts, text, device, ColorTransform{}, false, nullptr);
    }
    // Draws what the last Build left in object, so Build must run first.
    void Render() {
        rasterizer.PrepareFrame();
        rasterizer.QueueObject(object.edges, object.fills, nullptr);
        rasterizer.RenderQueued();
    }
};

void BM_StaticTextBuild(benchmark::State& state) {
    // Constructed outside the loop, which keeps the encoding of font and text out of the
    // measurement.
    StaticTextRun run;
    for (auto _ : state) {
        run.Build();
        benchmark::DoNotOptimize(run.object.edges);
    }
    // Items are glyphs, not iterations, so the reported item rate reads as glyphs per second.
    state.SetItemsProcessed(state.iterations() * GLYPHS);
}
BENCHMARK(BM_StaticTextBuild)->Unit(benchmark::kMillisecond);

void BM_StaticTextBuildAndRasterize(benchmark::State& state) {
    StaticTextRun run;
    for (auto _ : state) {
        run.Build();
        run.Render();
    }
    state.SetItemsProcessed(state.iterations() * GLYPHS);
}
BENCHMARK(BM_StaticTextBuildAndRasterize)->Unit(benchmark::kMillisecond);

// The same outlines filled by cairo with its default anti-aliasing.
void BM_CairoGlyphOutlines(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, SIZE_PX, SIZE_PX);
    cairo_t* cr = cairo_create(surface);
    // Pixels per font unit on a 1024-unit em: 320 / 1024 / 20 = 0.015625, so an outline 900 units
    // wide covers about 14 pixels.
    const double scale = HEIGHT_TWIPS / 1024.0 / 20;
    for (auto _ : state) {
        for (int32_t line = 0; line < GLYPHS / PER_LINE; ++line) {
            cairo_set_source_rgb(cr, 20 * (line % 12) / 255.0, 40 / 255.0, 200 / 255.0);
            for (int32_t i = 0; i < PER_LINE; ++i) {
                std::vector<Point> p = GlyphPoints((line * 7 + i) % GLYPH_KINDS);
                double ox = (200 + i * ADVANCE_TWIPS) / 20.0, oy = LINE_TWIPS * (line + 1) / 20.0;
                cairo_move_to(cr, ox + p[0].x * scale, oy + p[0].y * scale);
                for (size_t v = 1; v < p.size(); ++v) cairo_line_to(cr, ox + p[v].x * scale, oy + p[v].y * scale);
                cairo_close_path(cr);
            }
            // One fill covers the 50 outlines of a line, which share a colour. Filling also clears
            // cairo's current path, so the next line starts empty.
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
    }
    state.SetItemsProcessed(state.iterations() * GLYPHS);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoGlyphOutlines)->Unit(benchmark::kMillisecond);

constexpr char LINE[] = "The quick brown fox jumps over the lazy dog, 0123456789 times.";
// Leaves out the terminating zero that sizeof counts.
constexpr int32_t LINE_LENGTH = sizeof LINE - 1;

void DeviceText(benchmark::State& state, bool cold) {
    std::vector<uint32_t> pixels(size_t(SIZE_PX) * 40, 0xFFFFFFFF);
    PixelTarget target{pixels.data(), SIZE_PX, 40, SIZE_PX};
    FreeTypeTextBackend& backend = FreeTypeTextBackend::Instance();
    TextDevice* device = backend.CreateBitmapDevice(target);
    DeviceFontDesc desc;
    desc.height = -16;
    snprintf(desc.faceName, sizeof desc.faceName, "DejaVu Sans");
    for (auto _ : state) {
        // Dropping the cache inside the loop makes every cold iteration produce its glyphs again;
        // a warm run can reuse those of earlier iterations.
        if (cold) backend.DropGlyphCache();
        DeviceFont* font = device->CreateFont(desc);
        device->SelectFont(font);
        device->SetTextColor(0x202020);
        device->DrawText(2, 30, reinterpret_cast<const uint8_t*>(LINE), LINE_LENGTH);
        // Deselected first, so the device is not left holding a font that has been deleted.
        device->SelectFont(nullptr);
        delete font;
    }
    // An item here is one drawn line; the separate counter multiplies by LINE_LENGTH to give
    // characters per second.
    state.SetItemsProcessed(state.iterations());
    state.counters["chars/s"] =
        benchmark::Counter(double(state.iterations()) * LINE_LENGTH, benchmark::Counter::kIsRate);
    delete device;
}

void BM_DeviceTextCold(benchmark::State& state) { DeviceText(state, true); }
void BM_DeviceTextWarm(benchmark::State& state) { DeviceText(state, false); }
BENCHMARK(BM_DeviceTextCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeviceTextWarm)->Unit(benchmark::kMicrosecond);

void BM_CairoDeviceText(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, SIZE_PX, 40);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        // Size 16 and grey 0.125 correspond to the height of -16 and the colour 0x202020 (32 /
        // 255) in DeviceText.
        cairo_set_font_size(cr, 16);
        cairo_set_source_rgb(cr, 0.125, 0.125, 0.125);
        // Needed in each iteration, because cairo_show_text advances the current point past the
        // text it drew.
        cairo_move_to(cr, 2, 30);
        cairo_show_text(cr, LINE);
        cairo_surface_flush(surface);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["chars/s"] =
        benchmark::Counter(double(state.iterations()) * LINE_LENGTH, benchmark::Counter::kIsRate);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoDeviceText)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qvz

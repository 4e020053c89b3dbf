// Renders a table of scenes with our rasterizer (factor 4) and with cairo at
// the same size and compares them pixel by pixel. Anti-aliasing differs in
// detail (4 x 4 box samples against exact area coverage), so the check
// bounds the mean channel difference (below 2.0 of 255) and the share of
// pixels with a channel off by more than 24 (below 4%) rather than asking
// for equality.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "render/png_writer.h"

#include "vector_scene.h"

namespace qvz::test {
namespace {

using namespace qvz::scene;

// Draws the same vector scenes twice, once with QvzRenderer and once through CairoDraw into an
// ARGB32 image surface, and reduces the difference to two numbers. Scenes builds the table, each
// entry a list of items in pixel coordinates painted in order over a white background. Compare
// then walks both buffers together, so they must share the size W by H and the channel order.
// Every scene is checked even after one has failed.
constexpr int32_t W = 96, H = 72;

// Opaque white over the whole frame gives both renderers the same start. Anything blended on top
// stays opaque, so the comparison doesn't depend on how either one stores translucent pixels.
Item Background() {
    Item i;
    AddRect(i.path, 0, 0, W, H);
    i.color = PackRGBA(255, 255, 255, 255);
    return i;
}

Item SolidItem(std::vector<PathOp> path, RGBA color, bool evenOdd = true) {
    Item i;
    i.path = std::move(path);
    i.color = color;
    i.evenOdd = evenOdd;
    return i;
}

// The path isn't closed: no line leads back to the first point. That lets the stroke scene use it
// for open polylines, while fills count on the closing edge being implied.
std::vector<PathOp> Polygon(std::initializer_list<std::pair<double, double>> points) {
    std::vector<PathOp> p;
    bool first = true;
    for (auto [x, y] : points) {
        p.push_back({first ? PathOp::Move : PathOp::Line, x, y, 0, 0});
        first = false;
    }
    return p;
}

// Corners alternate between the radii, r1 for even ones and r0 for odd ones, starting with r1 at
// the rotation angle. Five points make ten corners, 36 degrees apart.
std::vector<PathOp> Star(double cx, double cy, double r0, double r1, int points, double rotation) {
    std::vector<PathOp> p;
    for (int i = 0; i < 2 * points; ++i) {
        double a = rotation + i * M_PI / points, r = (i & 1) ? r0 : r1;
        p.push_back({i == 0 ? PathOp::Move : PathOp::Line, cx + r * std::cos(a), cy + r * std::sin(a), 0, 0});
    }
    return p;
}

std::vector<PathOp> Circle(double cx, double cy, double r) {
    std::vector<PathOp> p;
    AddCircle(p, cx, cy, r);
    return p;
}

struct NamedScene {
    const char* name;
    Scene scene;
};

std::vector<NamedScene> Scenes() {
    std::vector<NamedScene> all;
    // Puts the background first, since items paint in list order. The list is taken by value, so
    // moving its items out leaves the caller's own untouched.
    auto make = [&](const char* name, std::vector<Item> items) {
        Scene s{W, H, {Background()}};
        for (Item& i : items) s.items.push_back(std::move(i));
        all.push_back({name, std::move(s)});
    };
    make("polygon", {SolidItem(Polygon({{8.3, 60.2}, {48.7, 4.1}, {90.2, 66.6}}), PackRGBA(200, 30, 40, 255))});
    make("curves", {SolidItem(Circle(48, 36, 27.5), PackRGBA(20, 120, 220, 255)),
                    SolidItem(Circle(48, 36, 12.25), PackRGBA(250, 200, 0, 255))});
    {
        Item stroke;
        stroke.paint = Paint::Stroke;
        stroke.width = 6;
        stroke.color = PackRGBA(10, 90, 10, 255);
        stroke.path = Polygon({{10, 60}, {30, 12}, {55, 50}, {85, 15}});
        // Copies carry over the stroke paint, so each variant sets only its width, colour and
        // path.
        Item thin = stroke;
        thin.width = 2;
        thin.color = PackRGBA(0, 0, 0, 255);
        thin.path = Polygon({{5, 5}, {90, 68}});
        Item curved = stroke;
        curved.width = 3;
        curved.color = PackRGBA(160, 0, 90, 255);
        curved.path = {{PathOp::Move, 8, 30, 0, 0}, {PathOp::Quad, 60, 40, 30, -5}, {PathOp::Quad, 88, 64, 95, 30}};
        Item wideCurve = curved;
        wideCurve.width = 8;
        // Translucent and last in the list, so the strokes beneath must show through it.
        wideCurve.color = PackRGBA(0, 60, 200, 160);
        wideCurve.path = {{PathOp::Move, 10, 68, 0, 0}, {PathOp::Quad, 80, 60, 45, 20}};
        make("strokes", {stroke, thin, curved, wideCurve});
    }
    make("overlaps", {SolidItem(Star(40, 36, 12, 30, 5, 0.1), PackRGBA(230, 80, 20, 255)),
                      SolidItem(Polygon({{30, 10}, {88, 20}, {70, 66}, {25, 55}}), PackRGBA(40, 40, 160, 255))});
    make("translucency",
         {SolidItem(Circle(36, 36, 24), PackRGBA(255, 0, 0, 128)), SolidItem(Circle(58, 36, 24), PackRGBA(0, 0, 255, 100)),
          SolidItem(Polygon({{20, 50}, {80, 50}, {50, 10}}), PackRGBA(0, 160, 0, 60))});
    {
        Item linear;
        AddRect(linear.path, 6, 6, 90, 40);
        linear.paint = Paint::Linear;
        linear.stops = {{0, PackRGBA(255, 0, 0, 255)}, {128, PackRGBA(255, 255, 0, 255)}, {255, PackRGBA(0, 0, 255, 255)}};
        // Gradient square to pixels: 84 px wide across the rectangle.
        double s = 84.0 / 32768;
        // The square runs from -16384 to 16384, so centring it on x = 48 puts its ends at 6 and
        // 90, exactly the sides of the rectangle.
        double lg[6] = {s, 0, 0, s, 48, 23};
        std::copy(lg, lg + 6, linear.gradient);
        Item radial;
        AddRect(radial.path, 6, 44, 90, 68);
        radial.paint = Paint::Radial;
        radial.stops = {{0, PackRGBA(255, 255, 255, 255)}, {255, PackRGBA(0, 80, 0, 255)}};
        double r = 30.0 / 16384;
        // Halving the vertical scale makes an ellipse 30 pixels by 15 around (48, 56). It spans x
        // from 18 to 78 inside a rectangle from 6 to 90, so the colour beyond the last stop is
        // compared as well.
        double rg[6] = {r, 0, 0, r * 0.5, 48, 56};
        std::copy(rg, rg + 6, radial.gradient);
        make("gradients", {linear, radial});
    }
    {
        Item rotated = SolidItem(Star(48, 36, 14, 32, 7, 0.7), PackRGBA(120, 0, 160, 255), false);
        Item translucentGradient;
        translucentGradient.path = Circle(48, 36, 20);
        translucentGradient.paint = Paint::Linear;
        translucentGradient.stops = {{0, PackRGBA(0, 0, 0, 40)}, {255, PackRGBA(0, 200, 255, 220)}};
        // A turn of 0.6 radians combined with a scale of 40 pixels across the square, the diameter
        // of the circle, so the ramp runs from edge to edge.
        double c = std::cos(0.6) * 40.0 / 32768, sn = std::sin(0.6) * 40.0 / 32768;
        double tg[6] = {c, sn, -sn, c, 48, 36};
        std::copy(tg, tg + 6, translucentGradient.gradient);
        make("transforms", {rotated, translucentGradient});
    }
    return all;
}

struct Difference {
    double meanAbs = 0;   // mean absolute channel difference (0..255)
    double farShare = 0;  // share of pixels with a channel off by more than 24
};

// Each side finds its rows its own way, RowAt for ours and the stride for cairo's, so padding or
// row order in memory doesn't matter.
Difference Compare(const DeviceBitmap& ours, const uint8_t* cairoPixels, int32_t cairoStride) {
    Difference d;
    int64_t sum = 0, far = 0;
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t* a = RowAt(ours, y);
        const uint8_t* b = cairoPixels + ptrdiff_t(y) * cairoStride;
        for (int32_t x = 0; x < W; ++x) {
            int32_t worst = 0;
            for (int32_t k = 0; k < 4; ++k) {
                int32_t diff = std::abs(int32_t(a[4 * x + k]) - int32_t(b[4 * x + k]));
                sum += diff;
                worst = std::max(worst, diff);
            }
            // A pixel counts once, by its worst channel, however many channels are off; a
            // difference of exactly 24 doesn't count.
            if (worst > 24) ++far;
        }
    }
    // The mean covers 96 * 72 * 4 = 27648 channel values, while the share below is taken over 6912
    // pixels, so the 4% limit allows 276 of them.
    d.meanAbs = double(sum) / (W * H * 4);
    d.farShare = double(far) / (W * H);
    return d;
}

TEST(CairoCrossCheck, ScenesMatchWithinAntiAliasingTolerance) {
    for (const NamedScene& ns : Scenes()) {
        QvzRenderer ours(ns.scene, 4);
        ours.Render();
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
        cairo_t* cr = cairo_create(surface);
        CairoDraw(cr, ns.scene);
        cairo_destroy(cr);
        // Drawing may still be pending, and cairo asks for a flush before the pixels are read
        // directly.
        cairo_surface_flush(surface);
        // QVZ_CROSSCHECK_DIR=dir keeps both images of every scene for inspection.
        if (const char* dir = std::getenv("QVZ_CROSSCHECK_DIR")) {
            std::string base = std::string(dir) + "/" + ns.name;
            WritePng((base + "-qvz.png").c_str(), ours.bitmap);
            cairo_surface_write_to_png(surface, (base + "-cairo.png").c_str());
        }
        // The pixel pointer belongs to the surface, so the comparison has to finish before the
        // surface is destroyed; the result holds plain numbers only.
        Difference d = Compare(ours.bitmap, cairo_image_surface_get_data(surface),
                               cairo_image_surface_get_stride(surface));
        cairo_surface_destroy(surface);
        // Printed for passing scenes too, which shows how close each one is to its limits.
        std::printf("cross-check %-13s mean |diff| %.3f, pixels off by > 24: %.2f%%\n", ns.name, d.meanAbs,
                    100 * d.farShare);
        EXPECT_LT(d.meanAbs, 2.0) << ns.name;
        EXPECT_LT(d.farShare, 0.04) << ns.name;
    }
}

}  // namespace
}  // namespace qvz::test

// Gradient ramps and indices, and gradients painted through the parser.
#include "render/shape_parser.h"
#include "render_fixture.h"
#include "shape_writer.h"

namespace qvz::test {
namespace {

// Gradients are checked in three stages: colour stops become a ramp of premultiplied entries,
// gradient coordinates become ramp indices from 0 to 256, and whole shapes are parsed and drawn.
// GradientOf makes a fill directly, without the parser, for the ramp tests. The later tests write
// shape bytes with ShapeWriter and let ShapeParser build the fill, its ramp and the edges.
// Coordinates passed to the index functions are in 1/256 of a gradient unit.
FillStyle GradientOf(std::initializer_list<GradientEntry> entries) {
    FillStyle f;
    f.kind = FillKind::Gradient;
    // Stops are stored in the order given, without sorting, so a case can supply them out of
    // order. Ratios are narrowed to a byte and must lie in 0 to 255.
    for (const GradientEntry& e : entries) {
        f.gradient.ratios[f.gradient.count] = uint8_t(e.ratio);
        f.gradient.colors[f.gradient.count] = e.color;
        ++f.gradient.count;
    }
    return f;
}

// Packs the four channel bytes of an entry into one value that compares directly with Bgra and
// with scene pixels.
uint32_t Entry(const GradientRamp& r, int32_t i) {
    return Bgra(r.entries[i][0], r.entries[i][1], r.entries[i][2], r.entries[i][3]);
}

TEST(Gradient, RampEntries) {
    const RGBA red = PackRGBA(255, 0, 0, 255), blue = PackRGBA(0, 0, 255, 255);
    struct Case {
        const char* name;
        FillStyle fill;
        int32_t index;
        uint32_t expected;
    };
    // In the last case the line through the black stop at 10 and the white stop at 20 is carried
    // on to 102, giving 255 * 92 / 10 = 2346, which must clamp to 255. In the translucent case red
    // 255 at alpha 128 is stored as 128.
    const Case cases[] = {
        {"first stop", GradientOf({{0, red}, {255, blue}}), 0, Bgra(0, 0, 255, 255)},
        {"last stop", GradientOf({{0, red}, {255, blue}}), 255, Bgra(255, 0, 0, 255)},
        {"beyond the last stop", GradientOf({{0, red}, {255, blue}}), 256, Bgra(255, 0, 0, 255)},
        {"single entry everywhere (low)", GradientOf({{128, red}}), 3, Bgra(0, 0, 255, 255)},
        {"single entry everywhere (high)", GradientOf({{128, red}}), 250, Bgra(0, 0, 255, 255)},
        {"translucent entry premultiplied", GradientOf({{0, PackRGBA(255, 0, 0, 128)}}), 10,
         Bgra(0, 0, 128, 128)},
        // Out-of-order stops extrapolate; the channel is clamped instead of
        // wrapping as a byte.
        {"extrapolation clamps", GradientOf({{100, red}, {10, PackRGBA(0, 0, 0, 255)},
                                             {20, PackRGBA(255, 255, 255, 255)}, {255, red}}),
         102, Bgra(255, 255, 255, 255)},
    };
    for (const Case& c : cases) {
        GradientRamp ramp;
        BuildGradientRamp(c.fill, ramp);
        EXPECT_EQ(Entry(ramp, c.index), c.expected) << c.name;
    }
}

TEST(Gradient, LinearIndexSpansMinusToPlus16384Units) {
    struct Case {
        int64_t gx;
        int32_t index;
    };
    // The index is (units + 16384) / 128, held to 0..256. Unit 0 gives 128, and 16511 gives 32895
    // / 128, which truncates to 256.
    for (const Case& c : {Case{-16384 * 256, 0}, Case{-16385 * 256, 0}, Case{0, 128}, Case{16384 * 256, 256},
                          Case{16511 * 256, 256}, Case{1 << 30, 256}}) {
        EXPECT_EQ(LinearRampIndex(c.gx), c.index) << c.gx;
    }
}

TEST(Gradient, RadialIndicesFollowTheDistance) {
    int32_t indices[5];
    // From the centre outward along x, 4096 gradient units per pixel: every
    // distance is an exact square, reached from below, so the lower
    // neighbour is taken.
    RadialRampIndices(0, 0, 4096 * 256, 0, 5, indices);
    // The index is the distance divided by 64: 4096 units would be 64, and the outward walk
    // reports the 63 below it.
    EXPECT_EQ((std::vector<int32_t>(indices, indices + 5)), (std::vector<int32_t>{0, 63, 127, 191, 256}));
    // Just past each square the upper entry is reached.
    RadialRampIndices(16384, 0, 4096 * 256, 0, 4, indices);
    EXPECT_EQ((std::vector<int32_t>(indices, indices + 4)), (std::vector<int32_t>{1, 64, 128, 192}));
    // A far start uses the length estimate, then walks inward.
    RadialRampIndices(20000 * 256, 0, -4096 * 256, 0, 5, indices);
    EXPECT_EQ(indices[0], 256);
    // After four steps the distance is 20000 - 16384 = 3616 units, and 3616 / 64 truncates to 56.
    EXPECT_EQ(indices[4], (20000 - 4 * 4096) / 64);
    // Products that overflow 32 bits still saturate at the last entry.
    RadialRampIndices(int64_t(1) << 40, int64_t(1) << 40, 0, 0, 1, indices);
    EXPECT_EQ(indices[0], 256);
}

// A 256 x 4 pixel rectangle with a red-to-blue linear gradient whose
// gradient square spans the rectangle's width.
void DrawGradientBar(RenderScene& s, uint32_t type, Matrix gradient) {
    RenderObject& o = s.NewObject();
    // The calls must follow the order in which the parser reads a shape: fill styles, line styles,
    // index widths, then the outline. Shape coordinates are in twips, 20 to a pixel.
    ShapeWriter w(false);
    w.Count(1);
    w.Gradient(type, gradient, {{0, PackRGBA(255, 0, 0, 255)}, {255, PackRGBA(0, 0, 255, 255)}});
    w.Count(0);
    w.IndexBits(1, 0);
    w.Change(0, 0, true, 1, -1, -1);
    w.Rectangle(256 * 20, 4 * 20);
    w.End();
    ShapeParser p(s.pools, DefinitionOf(w.Bytes(), 2), TwipsToDevice(s.rasterizer.aa));
    // Set before BuildShape so that the edges land in the scene's own object, which is the one
    // rendered afterwards.
    p.object = &o;
    p.BuildShape(true, nullptr);
    s.QueueAllAndRender();
}

TEST(Gradient, LinearBarRunsFromFirstToLastStop) {
    for (int32_t aa : {1, 4}) {
        RenderScene s(256, 4, aa);
        Matrix g;  // 32768 gradient units -> 5120 twips, centred
        // The scale is 16.16 fixed point: 10240 / 65536 * 32768 = 5120 twips, or 256 pixels. The
        // offsets put the centre at pixel (128, 2).
        g.a = g.d = 10240;
        g.tx = 2560;
        g.ty = 40;
        DrawGradientBar(s, GRADIENT_LINEAR, g);
        // Red sits in bits 16 to 23 and blue in the low byte. Pixel 128 is half way along the
        // ramp, so both are near 127, with a tolerance of 2 for sampling.
        uint32_t left = s.Pixel(0, 1), right = s.Pixel(255, 1), middle = s.Pixel(128, 1);
        EXPECT_EQ(left, Bgra(0, 0, 255, 255)) << aa;
        EXPECT_NEAR(int32_t(right & 0xFF), 255, 2) << aa;
        EXPECT_NEAR(int32_t((right >> 16) & 0xFF), 0, 2) << aa;
        EXPECT_NEAR(int32_t(middle & 0xFF), 128, 2) << aa;
        EXPECT_NEAR(int32_t((middle >> 16) & 0xFF), 127, 2) << aa;
        EXPECT_EQ(middle >> 24, 255u);
    }
}

TEST(Gradient, RadialCentreIsFirstStop) {
    RenderScene s(256, 4, 1);
    Matrix g;
    g.a = g.d = 10240;
    g.tx = 2560;
    g.ty = 40;
    DrawGradientBar(s, GRADIENT_RADIAL, g);
    EXPECT_EQ(s.Pixel(128, 2), Bgra(0, 0, 255, 255));
    // Pixel 0 is 128 pixels from the centre, which is 16384 gradient units and so the last ramp
    // entry.
    EXPECT_EQ(s.Pixel(0, 2), Bgra(255, 0, 0, 255));
}

TEST(Gradient, ColourTransformAppliesToEntries) {
    RenderScene s(8, 8, 1);
    RenderObject& o = s.NewObject();
    ShapeWriter w(false);
    w.Count(1);
    w.Gradient(GRADIENT_LINEAR, Matrix{}, {{0, PackRGBA(200, 0, 0, 255)}});
    w.Count(0);
    w.IndexBits(1, 0);
    w.End();
    ShapeParser p(s.pools, DefinitionOf(w.Bytes(), 2), TwipsToDevice(1));
    p.object = &o;
    // The transform has to be in place before BuildShape, since the ramp is built from the
    // transformed stops.
    p.colorTransform.flags = CXFORM_HAS_MULTIPLY;
    p.colorTransform.alphaMul = 128;
    p.BuildShape(true, nullptr);
    const FillStyle& g = *p.FillAt(1);
    // 255 * 128 / 256 truncates to alpha 127, which also makes an opaque stop count as
    // transparent. Premultiplying red then gives 200 * 127 / 255, about 100.
    EXPECT_EQ(AlphaOf(g.gradient.colors[0]), 127u);
    EXPECT_EQ(g.transparent, 1);
    ASSERT_NE(g.gradient.ramp, nullptr);
    EXPECT_EQ(Entry(*g.gradient.ramp, 0), Bgra(0, 0, 100, 127));
}

}  // namespace
}  // namespace qvz::test

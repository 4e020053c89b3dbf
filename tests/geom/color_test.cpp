// Colour transform flags, composition, clamped application and colour
// interpolation.
#include <gtest/gtest.h>

#include <cstdint>

#include "geom/color.h"
#include "geom/geom_printers.h"

namespace qvz {
namespace {

// Builds a transform from red and alpha terms, leaving green and blue at their defaults, and
// derives the flags. A test that changes more terms afterwards must update the flags again, or
// they will not match the terms.
ColorTransform Transform(int16_t redMul, int16_t redAdd, int16_t alphaMul = 256, int16_t alphaAdd = 0) {
    ColorTransform ct;
    ct.redMul = redMul;
    ct.redAdd = redAdd;
    ct.alphaMul = alphaMul;
    ct.alphaAdd = alphaAdd;
    ColorTransformUpdateFlags(ct);
    return ct;
}

TEST(ColorTransformFlags, FromTerms) {
    EXPECT_EQ(ColorTransformIdentity().flags, 0u);
    // A multiplier of 256 stands for 1.0, so 255 is the nearest value below it that needs the
    // multiply flag. The alpha terms count as well: in the fourth check they alone raise both
    // flags.
    EXPECT_EQ(Transform(255, 0).flags, CXFORM_HAS_MULTIPLY);
    EXPECT_EQ(Transform(256, -1).flags, CXFORM_HAS_ADD);
    EXPECT_EQ(Transform(256, 0, 0, 5).flags, CXFORM_HAS_MULTIPLY | CXFORM_HAS_ADD);
    ColorTransform ct;
    ct.flags = 0xFF00;  // bits beyond the two are recomputed away
    ct.blueAdd = 3;
    ColorTransformUpdateFlags(ct);
    EXPECT_EQ(ct.flags, CXFORM_HAS_ADD);
}

TEST(ColorTransformConcat, IdentitiesCopyAndCombine) {
    const ColorTransform half = Transform(128, 10);
    ColorTransform outer = half;
    // The first argument is both the outer transform and the place the result is written to, which
    // is why the tests work on copies.
    ColorTransformConcat(outer, ColorTransformIdentity());
    EXPECT_TRUE(outer == half);

    ColorTransform identityOuter = ColorTransformIdentity();
    ColorTransformConcat(identityOuter, half);
    EXPECT_TRUE(identityOuter == half);

    struct Case {
        const char* name;
        ColorTransform outer, inner;
        int16_t redMul, redAdd;
    };
    // The multiplier is outer times inner over 256, and the add is the outer add plus the outer
    // multiplier times the inner add over 256. In the first row that is 128·128/256 = 64 and 10 +
    // 128·100/256 = 60. In the second, -0.5 goes down to -1 and not to 0. In the fourth,
    // 32767·32767/256 floors to 4194048, whose low 16 bits are -256.
    const Case cases[] = {
        {"halves compose", Transform(128, 10), Transform(128, 100), 64, 60},
        {"negative add floors", Transform(128, 0), Transform(256, -1), 128, -1},
        {"negative multiply", Transform(-256, 0), Transform(256, 1), -256, -1},
        {"multiply wraps to 16 bits", Transform(32767, 0), Transform(32767, 0), -256, 0},
        {"add wraps to 16 bits", Transform(256, 32767), Transform(256, 1), 256, -32768},
    };
    for (const auto& c : cases) {
        ColorTransform r = c.outer;
        ColorTransformConcat(r, c.inner);
        EXPECT_EQ(r.redMul, c.redMul) << c.name;
        EXPECT_EQ(r.redAdd, c.redAdd) << c.name;
        EXPECT_EQ(r.greenMul, 256) << c.name;
    }

    // Composition applies inner first, then outer.
    ColorTransform outerThenInner = Transform(128, 10);
    ColorTransformConcat(outerThenInner, Transform(256, 100));
    // Inner first gives (100 + 100)·0.5 + 10 = 110. The opposite order would give 100·0.5 + 10 +
    // 100 = 160, so the value tells the two apart.
    EXPECT_EQ(RedOf(ColorTransformApplyRGBA(outerThenInner, PackRGBA(100, 0, 0, 255))), 110u);
}

TEST(ClampChannel, Range) {
    const int32_t in[] = {INT32_MIN, -1, 0, 128, 255, 256, INT32_MAX};
    const int32_t out[] = {0, 0, 0, 128, 255, 255, 255};
    // The extreme inputs check that clamping holds over the full 32-bit range and not just near 0
    // and 255.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(ClampChannel(in[i]), out[i]) << in[i];
}

TEST(ColorTransformApplyRGBA, MultiplyAddAndClamp) {
    const RGBA color = PackRGBA(200, 100, 50, 255);
    EXPECT_EQ(ColorTransformApplyRGBA(ColorTransformIdentity(), color), color);
    // With its flags intact this transform would turn red to 0, so an unchanged colour shows that
    // the flags were consulted.
    ColorTransform stale = Transform(0, 0);
    stale.flags = 0;  // flags 0 means no change, whatever the terms
    EXPECT_EQ(ColorTransformApplyRGBA(stale, color), color);

    ColorTransform ct = Transform(128, 10, 128, 0);
    ct.greenAdd = 200;
    ct.blueMul = -256;
    ColorTransformUpdateFlags(ct);
    // red 200·0.5 + 10, green 100 + 200 clamps, blue -50 clamps, alpha 127.5 floors.
    EXPECT_EQ(ColorTransformApplyRGBA(ct, color), PackRGBA(110, 255, 0, 127));

    // The intermediate values do not fit in 16 bits: red is 255·32767/256 = 32639, plus 32767
    // gives 65406, which clamps to 255. Wrapped to 16 bits it would be -130 and clamp to 0.
    ColorTransform extreme = Transform(32767, 32767, -32768, -32768);
    EXPECT_EQ(ColorTransformApplyRGBA(extreme, PackRGBA(255, 0, 0, 255)), PackRGBA(255, 0, 0, 0));
}

TEST(ColorTransformApplyRender, MultiplyOrAddOnly) {
    RenderColor colors[2] = {{10, 20, 200, 255}, {0, 0, 0, 0}};  // blue, green, red, alpha
    // Red goes from 200 to 200·0.5 + 5 = 105 and alpha from 255 to 200. In the transparent entry
    // red still gains 5, while alpha falls to -55 and clamps to 0, so the channels are handled
    // independently of each other.
    ColorTransform ct = Transform(128, 5, 256, -55);
    ColorTransformApplyRender(ct, colors, 2);
    EXPECT_EQ(colors[0], (RenderColor{10, 20, 105, 200}));
    EXPECT_EQ(colors[1], (RenderColor{0, 0, 5, 0}));

    // Add only: the multiply terms are ignored when their flag is clear.
    RenderColor one[1] = {{10, 20, 200, 255}};
    // Transform sets both flags because 128 is not 1.0, and the next line leaves just the add
    // flag. Red is then 200 + 5 and not 100 + 5.
    ColorTransform addOnly = Transform(128, 5);
    addOnly.flags = CXFORM_HAS_ADD;
    ColorTransformApplyRender(addOnly, one, 1);
    EXPECT_EQ(one[0], (RenderColor{10, 20, 205, 255}));

    RenderColor untouched[1] = {{1, 2, 3, 4}};
    ColorTransformApplyRender(ColorTransformIdentity(), untouched, 1);
    EXPECT_EQ(untouched[0], (RenderColor{1, 2, 3, 4}));
}

TEST(ColorTransformApplyTable, EveryEntry) {
    RGBA table[3] = {PackRGBA(255, 0, 0, 255), PackRGBA(0, 255, 0, 128), PackRGBA(10, 10, 10, 10)};
    // Red is halved and floored, so 255 becomes 127, and 10 is taken from alpha, which brings the
    // last entry exactly to 0.
    ColorTransformApplyTable(Transform(128, 0, 256, -10), table, 3);
    EXPECT_EQ(table[0], PackRGBA(127, 0, 0, 245));
    EXPECT_EQ(table[1], PackRGBA(0, 255, 0, 118));
    EXPECT_EQ(table[2], PackRGBA(5, 10, 10, 0));
    RGBA same[1] = {PackRGBA(1, 2, 3, 4)};
    ColorTransformApplyTable(ColorTransformIdentity(), same, 1);
    EXPECT_EQ(same[0], PackRGBA(1, 2, 3, 4));
}

TEST(ColorTransformEquality, EveryField) {
    EXPECT_TRUE(ColorTransformIdentity() == ColorTransform{});
    ColorTransform a = Transform(100, 1);
    ColorTransform b = a;
    b.blueAdd = 1;
    EXPECT_FALSE(a == b);
    b = a;
    // The flags take part in equality, so two transforms with identical terms still differ when
    // their flags do.
    b.flags ^= CXFORM_HAS_ADD;
    EXPECT_FALSE(a == b);
}

TEST(RGBALerp, EndsAreExactAndTheMiddleRounds) {
    const RGBA c0 = PackRGBA(0, 255, 10, 128);
    const RGBA c1 = PackRGBA(255, 0, 10, 129);
    // The position is 16.16 fixed point, with 0x10000 as 1.0. Values past either end return that
    // end's colour unchanged.
    EXPECT_EQ(RGBALerp(c0, c1, 0x10000), c1);
    EXPECT_EQ(RGBALerp(c0, c1, 0x7FFFFFFF), c1);
    EXPECT_EQ(RGBALerp(c0, c1, 0), c0);
    EXPECT_EQ(RGBALerp(c0, c1, -1), c0);
    EXPECT_EQ(RGBALerp(c0, c1, INT32_MIN), c0);
    // 127.5 rounds up both ways; 128.5 rounds up.
    EXPECT_EQ(RGBALerp(c0, c1, 0x8000), PackRGBA(128, 128, 10, 129));
}

TEST(RenderColorLerp, PerChannel) {
    const RenderColor c0{0, 100, 255, 255};
    const RenderColor c1{255, 0, 255, 0};
    EXPECT_EQ(RenderColorLerp(c0, c1, 0), c0);
    EXPECT_EQ(RenderColorLerp(c0, c1, 0x10000), c1);
    // 0x4000 is a quarter of the way: blue 63.75 rounds to 64, green is 75, red stays 255 and
    // alpha 191.25 rounds to 191.
    EXPECT_EQ(RenderColorLerp(c0, c1, 0x4000), (RenderColor{64, 75, 255, 191}));
}

}  // namespace
}  // namespace qvz

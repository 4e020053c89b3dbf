// Bitmap samplers on tiny images: clipped against tiled, nearest against
// smoothed, the 1:1 rule, colour lookup tables, and the direct samplers
// against the span sampler followed by the span writer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "geom/color.h"
#include "render/bitmap_pixel_formats.h"
#include "render/bitmap_sampler.h"
#include "render/palette_record.h"

namespace qvz {
namespace {

// Checks bitmap sampling on images of a few pixels, small enough to work out each expected colour
// by hand. A test fills an image through its raw memory, turns it into a BitmapSampling with an
// inverse matrix, fill type and optional lookup table, and reads a row of pixels back as packed
// 32-bit values. TestImage owns its image, so the pixels stay valid until the end of the scope.
// The last test runs the direct samplers and the span route on the same input and compares whole
// output buffers, bytes outside the span included.
struct TestImage {
    BitmapImage image;
    TestImage(int32_t format, int32_t width, int32_t height) {
        EXPECT_TRUE(CreateBitmapImage(image, format, width, height));
    }
    ~TestImage() { ReleaseBitmapImage(image); }
    // Writes four bytes at a time, so it fits 32-bit images only, and x and y must lie inside the
    // image because nothing checks them. Going through rowStride keeps it right when rows are
    // padded.
    void Set32(int x, int y, uint32_t bgra) {
        std::memcpy(image.pixels + y * image.rowStride + 4 * x, &bgra, 4);
    }
};

// Uses the same layout as Set32, blue in the low byte and alpha in the top one, so a sampled pixel
// compares directly with the value stored. Channels must be at most 255: a blue of 256 would set
// the lowest bit of green.
uint32_t Packed(const RenderColor& c) {
    return c.blue | uint32_t(c.green) << 8 | uint32_t(c.red) << 16 | uint32_t(c.alpha) << 24;
}

// Four opaque colours that differ from each other, so an expected row shows exactly which texel
// each pixel was read from.
constexpr uint32_t A = 0xFF0000FF, B = 0xFF00FF00, C = 0xFFFF0000, D = 0xFFFFFFFF;

// A B
// C D
struct Quad : TestImage {
    Quad() : TestImage(IMAGE_BGRA32, 2, 2) {
        Set32(0, 0, A);
        Set32(1, 0, B);
        Set32(0, 1, C);
        Set32(1, 1, D);
    }
};

// Samples x0 up to but not including x1. x1 must not be below x0, since a negative difference
// would become a huge size_t.
std::vector<uint32_t> Row(const BitmapSampling& s, int32_t x0, int32_t x1, int32_t y) {
    std::vector<RenderColor> span(size_t(x1 - x0));
    SampleBitmapSpan(s, x0, x1, y, span.data());
    std::vector<uint32_t> out;
    for (const RenderColor& c : span) out.push_back(Packed(c));
    return out;
}

// The index holds the fraction down times 8 plus the fraction across, both in eighths of a texel.
// A constant sum of 8 keeps an even colour unchanged when the weighted sum is divided by 8.
TEST(BitmapSampler, BilinearWeightsAddUpToEight) {
    for (int i = 0; i < 64; ++i) {
        const uint8_t* w = BILINEAR_WEIGHTS.w[i];
        ASSERT_EQ(w[0] + w[1] + w[2] + w[3], 8) << i;
    }
    EXPECT_EQ(BILINEAR_WEIGHTS.w[0][0], 8);
    // Half way both across and down, the weight splits evenly over four texels, 8 / 4 = 2 each.
    EXPECT_EQ(BILINEAR_WEIGHTS.w[4 * 8 + 4][3], 2);
    EXPECT_EQ(BILINEAR_WEIGHTS.w[4][1], 4);  // half way across, top row
}

TEST(BitmapSampler, ClippedExtendsBordersTiledRepeats) {
    Quad q;
    Matrix identity;
    // The inverse matrix takes a pixel to a texel, which is then clamped or wrapped. At half
    // scale, pixels -2 and -1 land on -1 and -0.5; both round down to -1 and wrap to column 1,
    // giving B, B. With step 0 and an offset of (-5, 9), clipping holds every pixel at column 0,
    // row 1, which is C.
    struct Case {
        const char* name;
        Matrix inverse;
        uint32_t type;
        int32_t y;
        std::vector<uint32_t> expected;  // pixels -2..3
    } cases[] = {
        {"clipped", identity, BITMAP_FILL_CLIPPED, 0, {A, A, A, B, B, B}},
        {"clipped below", identity, BITMAP_FILL_CLIPPED, 5, {C, C, C, D, D, D}},
        {"tiled", identity, 0, 0, {A, B, A, B, A, B}},
        {"tiled row -1", identity, 0, -1, {C, D, C, D, C, D}},
        {"tiled mirrored", {-FIXED_ONE, 0, 0, FIXED_ONE, 0, 0}, 0, 0, {A, B, A, B, A, B}},
        {"tiled half scale", {FIXED_ONE / 2, 0, 0, FIXED_ONE / 2, 0, 0}, 0, 0, {B, B, A, A, B, B}},
        {"tiled step 0", {0, 0, 0, 0, FIXED_ONE, 0}, 0, 0, {B, B, B, B, B, B}},
        {"clipped step 0", {0, 0, 0, 0, -5 * FIXED_ONE, 9 * FIXED_ONE}, BITMAP_FILL_CLIPPED, 0, {C, C, C, C, C, C}},
        {"tiled rotated", {0, FIXED_ONE, FIXED_ONE, 0, 0, 0}, 0, 0, {A, C, A, C, A, C}},
    };
    for (const Case& c : cases) {
        BitmapSampling s = MakeBitmapSampling(q.image, c.inverse, c.type, false, nullptr);
        EXPECT_EQ(Row(s, -2, 4, c.y), c.expected) << c.name;
    }
}

// In 16.16 fixed point pixel 40000 is about 2.6 billion, past the range of a signed 32-bit value,
// so a 32-bit product would pick the wrong texel.
TEST(BitmapSampler, FarPixelsMapIn64Bits) {
    TestImage wide(IMAGE_BGRA32, 3, 1);
    wide.Set32(0, 0, A);
    wide.Set32(1, 0, B);
    wide.Set32(2, 0, C);
    BitmapSampling tiled = MakeBitmapSampling(wide.image, Matrix(), 0, false, nullptr);
    EXPECT_EQ(Row(tiled, 40000, 40003, 70000), (std::vector<uint32_t>{B, C, A}));  // 40000 mod 3 = 1
    // Nearly 32768 texels per pixel: pixel -1 falls far left and clamps to A, pixel 0 reads A
    // itself, and pixel 1 falls far right and clamps to C.
    Matrix big{0x7FFFFFFF, 0, 0, FIXED_ONE, 0, 0};
    BitmapSampling clipped = MakeBitmapSampling(wide.image, big, BITMAP_FILL_CLIPPED, false, nullptr);
    EXPECT_EQ(Row(clipped, -1, 2, 0), (std::vector<uint32_t>{A, A, C}));
    BitmapSampling tiledBig = MakeBitmapSampling(wide.image, big, 0, false, nullptr);
    EXPECT_EQ(Row(tiledBig, 0, 3, 0).size(), 3u);
}

TEST(BitmapSampler, SmoothingBlendsAndHandlesEdges) {
    TestImage pair(IMAGE_BGRA32, 2, 1);
    pair.Set32(0, 0, 0xFF000000);
    pair.Set32(1, 0, 0xFFFFFFFF);
    const BitmapImage& im = pair.image;
    EXPECT_EQ(Packed(SampleSmooth(im, 0x8000, 0)), 0xFF7F7F7Fu);   // half way
    EXPECT_EQ(Packed(SampleSmooth(im, 0x18000, 0)), 0xFFFFFFFFu);  // past the last column
    EXPECT_EQ(Packed(SampleSmooth(im, -0x8000, 0)), 0xFF000000u);  // before the first
    // The image has a single row, so half way down there is nothing below to blend with and the
    // result equals that for row 0.
    EXPECT_EQ(Packed(SampleSmooth(im, 0x8000, 0x8000)), 0xFF7F7F7Fu);

    // Doubled: pixel 1 is at texel 0.5; the tiled one blends its last
    // column with the first, the clipped one holds the border.
    Matrix half{FIXED_ONE / 2, 0, 0, FIXED_ONE / 2, 0, 0};
    BitmapSampling clipped = MakeBitmapSampling(im, half, BITMAP_FILL_CLIPPED, true, nullptr);
    BitmapSampling tiled = MakeBitmapSampling(im, half, 0, true, nullptr);
    ASSERT_TRUE(clipped.smooth);
    // The four pixels sit at texels 0, 0.5, 1 and 1.5. Black and white at weights 4 and 4 give 255
    // * 4 / 8 = 127, or 7F. Only pixel 3 differs between the two fills: its right neighbour is
    // white again when clipped, but the black first column when tiled.
    EXPECT_EQ(Row(clipped, 0, 4, 0), (std::vector<uint32_t>{0xFF000000, 0xFF7F7F7F, 0xFFFFFFFF, 0xFFFFFFFF}));
    EXPECT_EQ(Row(tiled, 0, 4, 0), (std::vector<uint32_t>{0xFF000000, 0xFF7F7F7F, 0xFFFFFFFF, 0xFF7F7F7F}));
}

// Smoothing needs the rasterizer's setting, a fill that doesn't forbid it, and a mapping that
// isn't 1:1. A scale 6 units from 65536 still counts as 1:1 and one 17 units away doesn't, while a
// skew of a single unit is enough to smooth. Translation has no influence, even by a fraction of a
// texel.
TEST(BitmapSampler, SmoothingOnlyWhereAllowed) {
    TestImage three(IMAGE_BGRA32, 3, 3);
    struct Case {
        const char* name;
        bool rasterizer;
        uint32_t type;
        Matrix inverse;
        bool smooth;
    } cases[] = {
        {"1:1", true, 0, Matrix(), false},
        {"1:1 mirrored, within tolerance", true, 0, {-65530, 0, 0, FIXED_ONE, 0, 0}, false},
        {"1:1 translated", true, 0, {FIXED_ONE, 0, 0, FIXED_ONE, 12345, 678}, false},
        {"scaled", true, 0, {FIXED_ONE / 3, 0, 0, FIXED_ONE / 3, 0, 0}, true},
        {"just past 1:1", true, 0, {65553, 0, 0, FIXED_ONE, 0, 0}, true},
        {"rotated", true, 0, {FIXED_ONE, 1, 0, FIXED_ONE, 0, 0}, true},
        {"fill forbids", true, BITMAP_FILL_NO_SMOOTHING, {FIXED_ONE / 3, 0, 0, FIXED_ONE / 3, 0, 0}, false},
        {"rasterizer off", false, 0, {FIXED_ONE / 3, 0, 0, FIXED_ONE / 3, 0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeBitmapSampling(three.image, c.inverse, c.type, c.rasterizer, nullptr).smooth, c.smooth)
            << c.name;
}

TEST(BitmapSampler, ImageFormatsThroughTheirTables) {
    // Nine pixels take one bit more than a byte, so the row also covers the step into a second
    // byte. The leftmost pixel is the highest bit: 0x41 is 01000001.
    TestImage bits(IMAGE_INDEX1, 9, 1);
    bits.image.colorTable->entries[1] = 0xFF123456;
    bits.image.pixels[0] = 0x41;  // pixels 1 and 7 set
    bits.image.pixels[1] = 0x80;  // pixel 8
    BitmapSampling s1 = MakeBitmapSampling(bits.image, Matrix(), BITMAP_FILL_CLIPPED, false, nullptr);
    std::vector<uint32_t> row = Row(s1, 0, 9, 0);
    EXPECT_EQ(row, (std::vector<uint32_t>{0, 0xFF123456, 0, 0, 0, 0, 0, 0xFF123456, 0xFF123456}));

    TestImage rgb(IMAGE_RGB555, 2, 1);
    // All five red bits, then all five blue bits. A full field of 31 must widen to 255, not to 248
    // as a plain shift would give.
    uint16_t px[2] = {0x7C00, 0x001F};
    std::memcpy(rgb.image.pixels, px, 4);
    EXPECT_EQ(Packed(SampleNearest(rgb.image, 0, 0)), 0xFFFF0000u);
    EXPECT_EQ(Packed(SampleNearest(rgb.image, 7, -3)), 0xFF0000FFu);  // clamped

    TestImage indexed(IMAGE_INDEX8, 1, 1);
    indexed.image.pixels[0] = 200;  // past any colour count: the zero entry
    EXPECT_EQ(Packed(SampleNearest(indexed.image, 0, 0)), 0u);
}

TEST(BitmapSampler, ColourLookupTables) {
    TestImage px(IMAGE_BGRA32, 2, 1);
    px.Set32(0, 0, PackBGRA(100, 50, 200, 255));
    // Red 200 over alpha 128 isn't a valid premultiplied colour. Halving alone would leave red at
    // 100 above the new alpha of 64, so the check below wants it held to 64 at most.
    px.Set32(1, 0, PackBGRA(64, 0, 200, 128));  // red above alpha
    ColorTransform half;
    half.alphaMul = 128;
    // The fields are set directly, so the flags are refreshed after the last change and before the
    // table is built.
    ColorTransformUpdateFlags(half);
    ColorLookupTable table;
    BuildColorLookupTable(half, false, table);
    EXPECT_TRUE(table.premultiplied);
    BitmapSampling s = MakeBitmapSampling(px.image, Matrix(), BITMAP_FILL_CLIPPED, false, &table);
    std::vector<uint32_t> row = Row(s, 0, 2, 0);
    // Multipliers count in 256ths and round down: 100 * 128 / 256 = 50, and 255 * 128 / 256 =
    // 127.5 becomes 127.
    EXPECT_EQ(row[0], PackBGRA(50, 25, 100, 127));
    EXPECT_EQ(row[1] >> 24, 64u);
    EXPECT_LE(row[1] >> 16 & 0xFF, 64u);

    ColorTransform add;
    add.redAdd = 10;
    add.alphaAdd = 0;
    ColorTransformUpdateFlags(add);
    BuildColorLookupTable(add, false, table);
    EXPECT_FALSE(table.premultiplied);
    // Red 250 + 10 saturates at 255 instead of wrapping round to 4.
    EXPECT_EQ(Packed(LookupColor(table, {1, 2, 250, 255})), PackBGRA(1, 2, 255, 255));
    EXPECT_EQ(table.alpha[0], 0);

    ColorTransform hide;
    hide.alphaMul = 0;
    ColorTransformUpdateFlags(hide);
    BuildColorLookupTable(hide, true, table);
    EXPECT_EQ(Packed(LookupColor(table, {9, 9, 9, 255})), 0u);
    EXPECT_EQ(Packed(LookupColor(table, {0, 0, 0, 0})), 0u);
}

TEST(BitmapSampler, DirectSamplersMatchTheSpanPath) {
    TestImage indexed(IMAGE_INDEX8, 3, 3);
    TestImage rgb(IMAGE_RGB555, 3, 3);
    TestImage bgra(IMAGE_BGRA32, 3, 3);
    for (int i = 0; i < 9; ++i) {
        indexed.image.colorTable->entries[i] = PackBGRA(uint32_t(i * 28), uint32_t(255 - i * 20), uint32_t(i * 9), 255);
        indexed.image.pixels[(i / 3) * indexed.image.rowStride + i % 3] = uint8_t(i);
        // The largest i, 8, gives fields of 24, 23 and 17, all within five bits, so none spills
        // into its neighbour.
        uint16_t p = uint16_t((i * 3) << 10 | (31 - i) << 5 | (i * 2 + 1));
        std::memcpy(rgb.image.pixels + (i / 3) * rgb.image.rowStride + 2 * (i % 3), &p, 2);
        bgra.Set32(i % 3, i / 3, PackBGRA(uint32_t(i * 20), uint32_t(i * 25), uint32_t(i * 27), 255));
    }
    uint32_t colors[256];
    uint32_t n = DefaultPaletteColors(8, colors);
    PaletteRecord* palette = AcquirePaletteRecord(colors, n);
    // Half scale from texel -3: clipped fills clamp, tiled ones wrap.
    Matrix scale{FIXED_ONE / 2, 0, 0, FIXED_ONE / 2, -3 << 16, 0};
    constexpr int32_t N = 16;
    for (const TestImage* image : {&indexed, &rgb, &bgra})
        for (int32_t dest : {DEVICE_INDEX8, DEVICE_RGB555, DEVICE_RGB565, DEVICE_BGRA32})
            for (uint32_t type : {0u, BITMAP_FILL_CLIPPED}) {
                BitmapSampling s = MakeBitmapSampling(image->image, scale, type, false, nullptr);
                DirectSamplerFn direct = ChooseDirectSampler(s, dest, 1);
                ASSERT_NE(direct, nullptr);
                // Room for one pixel more than the span, as xOffset moves pixel x to slot x + 1,
                // at four bytes for the widest destination. Both buffers start zeroed, so a stray
                // write outside the span shows as a difference.
                std::vector<uint8_t> got((N + 1) * 4), want((N + 1) * 4);
                SpanTarget target;
                target.palette = palette;
                target.pixelRow = 5;
                target.xOffset = 1;
                target.spanMode = 1;  // ordered dither, as the direct path uses
                target.row = got.data();
                direct(s, target, 0, N, 5);

                std::vector<RenderColor> span(N);
                SampleBitmapSpan(s, 0, N, 5, span.data());
                target.row = want.data();
                // From 555 to 565 only green gains a bit, and the direct sampler fills it by
                // repeating the lowest one: 23 becomes 47 and 30 becomes 60. The expected value is
                // therefore built from the 555 fields.
                bool widenGreen = dest == DEVICE_RGB565 && image->image.format == IMAGE_RGB555;
                for (int32_t x = 0; x < N; ++x) {
                    const RenderColor& c = span[size_t(x)];
                    uint8_t* at = want.data() + 2 * (x + 1);
                    uint16_t p;
                    if (dest == DEVICE_RGB555 || widenGreen) {
                        p = Pack555(c.red, c.green, c.blue, 0);  // undithered top bits
                        if (widenGreen) {
                            uint32_t g5 = p >> 5 & 31;
                            p = uint16_t((p >> 10) << 11 | (g5 << 1 | (g5 & 1)) << 5 | (p & 31));
                        }
                        std::memcpy(at, &p, 2);
                    } else if (dest == DEVICE_RGB565) {
                        p = Pack565(c.red, c.green, c.blue, 0);
                        std::memcpy(at, &p, 2);
                    }
                }
                // These two destinations were left alone by the loop above and take their expected
                // bytes from the format's own span writer.
                if (dest == DEVICE_INDEX8 || dest == DEVICE_BGRA32) PIXEL_FORMATS[dest].write(target, 0, N, span.data());
                EXPECT_EQ(got, want) << "dest " << dest << " image " << image->image.format << " type " << type;
            }
    ReleasePaletteRecord(palette);

    // A null result sends the caller to the span route. Each of the four checks has one thing the
    // direct samplers don't take: smoothing, span mode 2, a 24-bit destination, or a lookup table,
    // even one built from a default transform.
    BitmapSampling smooth = MakeBitmapSampling(bgra.image, scale, 0, true, nullptr);
    EXPECT_EQ(ChooseDirectSampler(smooth, DEVICE_BGRA32, 1), nullptr);
    BitmapSampling plain = MakeBitmapSampling(bgra.image, scale, 0, false, nullptr);
    EXPECT_EQ(ChooseDirectSampler(plain, DEVICE_INDEX8, 2), nullptr);
    EXPECT_EQ(ChooseDirectSampler(plain, DEVICE_BGR24, 1), nullptr);
    ColorLookupTable table;
    BuildColorLookupTable(ColorTransform(), false, table);
    BitmapSampling looked = MakeBitmapSampling(bgra.image, scale, 0, false, &table);
    EXPECT_EQ(ChooseDirectSampler(looked, DEVICE_BGRA32, 1), nullptr);
}

}  // namespace
}  // namespace qvz

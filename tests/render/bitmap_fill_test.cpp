// Bitmap fill painters on a real rasterizer row: direct painting, composing
// over a span, the per-pixel colour, colour transforms and the image's use
// count.
#include <gtest/gtest.h>

#include <cstring>

#include "geom/color.h"
#include "render/bitmap_fill.h"
#include "render/bitmap_image.h"
#include "render/bitmap_sampler.h"
#include "render/device_bitmap.h"
#include "render/rasterizer.h"

namespace qvz {
namespace {

// A 2 x 2 image of four flat colours is drawn at twice its size into an 8 x 4 bitmap, so the
// expected pixels can be written out by hand. Scene sets up the image, target, rasterizer and
// fill. PrepareBitmapFill picks the painters and takes a use of the image; SelectRow then chooses
// the row on which paintDirect, pixelColor and compositeSpan work, and ReleaseBitmapFill gives
// back the image and the lookup table.
constexpr uint32_t A = 0xFF0000FF, B = 0xFF00FF00, C = 0xFFFF0000, D = 0xFFFFFFFF;

struct Scene {
    BitmapImage image;
    DeviceBitmap bitmap;
    Rasterizer r;
    FillStyle fill;

    Scene() {
        CreateBitmapImage(image, IMAGE_BGRA32, 2, 2);
        uint32_t texels[4] = {A, B, C, D};
        std::memcpy(image.pixels, texels, 8);
        // Rows are copied one by one because the stride need not equal the 8 bytes of two texels.
        std::memcpy(image.pixels + image.rowStride, texels + 2, 8);
        CreateDeviceBitmap(bitmap, FORMAT_32, 8, 4, false);
        r.AttachTarget(&bitmap, nullptr, 1);
        fill.owner = &r;
        fill.kind = FillKind::Bitmap;
        fill.bitmap.image = &image;
        fill.bitmap.inverse = {FIXED_ONE / 2, 0, 0, FIXED_ONE / 2, 0, 0};  // drawn at twice the size
    }
    ~Scene() {
        // The fill goes first, while the image it counts a use of still exists.
        ReleaseBitmapFill(fill);
        ReleaseBitmapImage(image);
    }
};

TEST(BitmapFill, PaintsClippedAndTiledRows) {
    struct Case {
        uint32_t type;
        uint32_t row0[8];
        uint32_t row3[8];
    } cases[] = {
        {BITMAP_FILL_CLIPPED, {A, A, B, B, B, B, B, B}, {C, C, D, D, D, D, D, D}},
        {0, {A, A, B, B, A, A, B, B}, {C, C, D, D, C, C, D, D}},
    };
    for (const Case& c : cases) {
        Scene s;
        s.fill.fillType = uint16_t(c.type);
        ASSERT_TRUE(PrepareBitmapFill(s.fill, false));
        EXPECT_EQ(s.image.useCount, 1);
        for (int32_t y : {0, 3}) {
            s.r.SelectRow(y);
            s.fill.paintDirect(s.fill, 0, 8);
            // Steps of one half take x = 0..7 to texels 0, 0, 1, 1, 2, 2, 3, 3: clipping holds
            // texel 1 from there on, tiling wraps 2 back to 0. Row 3 falls on texel row 1.
            for (int32_t x = 0; x < 8; ++x)
                EXPECT_EQ(PixelAt(s.bitmap, x, y), (y == 0 ? c.row0 : c.row3)[x]) << c.type << " " << x << "," << y;
        }
        SpanPixel px;
        s.r.SelectRow(3);
        s.fill.pixelColor(s.fill, 5, px);
        EXPECT_EQ(px.blue | px.green << 8 | px.red << 16 | uint32_t(px.alpha) << 24, c.row3[5]);
        ReleaseBitmapFill(s.fill);
        EXPECT_EQ(s.image.useCount, 0);
    }
}

TEST(BitmapFill, TranslucentTransformComposesOverTheSpan) {
    Scene s;
    s.fill.fillType = BITMAP_FILL_CLIPPED;
    s.fill.transparent = 1;
    s.fill.bitmap.colorTransform.alphaMul = 128;
    ColorTransformUpdateFlags(s.fill.bitmap.colorTransform);
    ASSERT_TRUE(PrepareBitmapFill(s.fill, true));
    ASSERT_NE(s.fill.bitmap.lookup, nullptr);
    EXPECT_EQ(PoolChunkCount(s.r.lookupPool), 1u);  // the table comes from the rasterizer's pool
    s.r.SelectRow(0);
    SpanPixel span[2] = {{0, 0, 0, 255}, {0, 0, 0, 255}};  // opaque black below
    s.fill.compositeSpan(s.fill, 0, 2, span);
    // Blue texel A at alpha 127 over black: blue 127, alpha 127 + (255 * 129 >> 8).
    EXPECT_EQ(span[0].blue, 127);
    EXPECT_EQ(span[0].red, 0);
    // 255 * 129 >> 8 is 128, so the sum is 255 and the result stays opaque.
    EXPECT_EQ(span[0].alpha, 127 + ((255 * 129) >> 8));
    ReleaseBitmapFill(s.fill);
    EXPECT_EQ(s.fill.bitmap.lookup, nullptr);
    EXPECT_EQ(PoolChunkCount(s.r.lookupPool), 0u);
}

TEST(BitmapFill, SmoothingIsDecidedOnceAndEmptyImagesFallBack) {
    Scene s;
    ASSERT_TRUE(PrepareBitmapFill(s.fill, true));
    EXPECT_EQ(s.fill.fillType & BITMAP_FILL_NO_SMOOTHING, 0u);  // scaled: smoothed
    ReleaseBitmapFill(s.fill);
    // The fill is released before its matrix changes, so the next prepare decides smoothing
    // afresh.
    s.fill.bitmap.inverse = Matrix();
    ASSERT_TRUE(PrepareBitmapFill(s.fill, true));
    EXPECT_NE(s.fill.fillType & BITMAP_FILL_NO_SMOOTHING, 0u);  // 1:1: never smoothed
    ReleaseBitmapFill(s.fill);

    BitmapImage empty;
    FillStyle fill;
    fill.owner = &s.r;
    fill.bitmap.image = &empty;
    EXPECT_FALSE(PrepareBitmapFill(fill, true));
    // No painter is set on failure, so paintDirect may be called only after a prepare that
    // returned true.
    EXPECT_EQ(fill.paintDirect, nullptr);
    EXPECT_EQ(empty.useCount, 0);
}

}  // namespace
}  // namespace qvz

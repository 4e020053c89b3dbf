// PNG output read back through libpng.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/device_bitmap.h"
#include "render/png_writer.h"
#include "render_fixture.h"

namespace qvz::test {
namespace {

// A small 32-bit bitmap is filled, written as a PNG and decoded again, once for each row order,
// and the decoded bytes must be the same both times. The other tests cover refusals: a path that
// cannot be opened, and sizes, formats or depths for which no bitmap can be made.
TEST(PngWriter, WritesRgbPixelsInRowOrder) {
    for (bool bottomUp : {false, true}) {
        DeviceBitmap b;
        ASSERT_TRUE(CreateDeviceBitmap(b, FORMAT_32, 3, 2, bottomUp));
        // Every pixel is different, so swapped channels, rows or columns would show. The fifth has
        // alpha 0 and its colour must still come through unchanged.
        const uint32_t pixels[6] = {Bgra(0, 0, 255, 255), Bgra(0, 255, 0, 255), Bgra(255, 0, 0, 255),
                                    Bgra(1, 2, 3, 255),   Bgra(9, 8, 7, 0),      Bgra(255, 255, 255, 255)};
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 3; ++x) {
                uint32_t v = pixels[y * 3 + x];
                // RowAt hides the storage order: y 0 is the top row in both cases.
                uint8_t* p = RowAt(b, y) + 4 * x;
                for (int32_t k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
            }
        }
        std::string path = ::testing::TempDir() + "qvz_png_writer_test.png";
        ASSERT_TRUE(WritePng(path.c_str(), b));
        png_image image{};
        // libpng's simplified API needs a zeroed struct with its version set before the first
        // call.
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
        EXPECT_EQ(image.width, 3u);
        EXPECT_EQ(image.height, 2u);
        // Chosen before the buffer is sized, because PNG_IMAGE_SIZE depends on the format as well
        // as the dimensions.
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
        std::remove(path.c_str());
        EXPECT_EQ(rgb, (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 3, 2, 1, 7, 8, 9, 255, 255, 255}))
            << bottomUp;
    }
}

TEST(PngWriter, FailsOnAnUnwritablePath) {
    DeviceBitmap b;
    ASSERT_TRUE(CreateDeviceBitmap(b, FORMAT_32, 2, 2, false));
    EXPECT_FALSE(WritePng("/nonexistent-dir/x.png", b));
}

TEST(DeviceBitmap, StrideAndRefusedBitmaps) {
    EXPECT_EQ(RowStride(3, 32), 12);
    // Five 24-bit pixels take 15 bytes, rounded up to a multiple of 4.
    EXPECT_EQ(RowStride(5, 24), 16);
    DeviceBitmap b;
    EXPECT_FALSE(CreateDeviceBitmap(b, 9, 8, 8, false));
    EXPECT_FALSE(CreateDeviceBitmap(b, 3, 8, 8, false));  // a palette format needs its palette
    EXPECT_FALSE(CreateDeviceBitmap(b, FORMAT_32, 0, 8, false));
    EXPECT_FALSE(CreateWithDepth(b, 2, nullptr, 8, 8, false));
    EXPECT_TRUE(CreateWithDepth(b, 32, nullptr, 8, 8, true));
    EXPECT_EQ(b.format, FORMAT_32);
    EXPECT_TRUE(b.bottomUp);
    DeviceBitmap sixteen;
    ASSERT_TRUE(CreateDeviceBitmap(sixteen, 5, 2, 2, false));
    EXPECT_EQ(sixteen.stride, 4);
    EXPECT_FALSE(WritePng("/nonexistent-dir/x.png", sixteen));  // refused before opening: not 32-bit
    Rasterizer r;
    DeviceBitmap unknown;
    // Set by hand because CreateDeviceBitmap refuses format 9, and AttachTarget must refuse it
    // too.
    unknown.format = 9;
    EXPECT_FALSE(r.AttachTarget(&unknown, nullptr, 1));
}

}  // namespace
}  // namespace qvz::test

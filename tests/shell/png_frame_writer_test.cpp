// The headless PNG writer thread: each queued image is written, in order,
// from a copy taken when it was queued, to the bytes the direct writer
// gives; a failed write is reported with its path, and nothing after it is
// written.
#include "shell/png_frame_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/png_writer.h"
#include "temp_folder.h"

namespace qvz {
namespace {

std::vector<char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Image k of a 37 x 23 sequence: every pixel differs from image to image.
void Paint(DeviceBitmap& bitmap, int k) {
    for (int32_t y = 0; y < bitmap.height; ++y) {
        uint8_t* row = RowAt(bitmap, y);
        for (int32_t x = 0; x < bitmap.width * 4; ++x) row[x] = uint8_t(x * 7 + y * 13 + k * 29);
    }
}

TEST(PngFrameWriter, WritesEveryImageInOrderFromItsCopy) {
    test::TempFolder temp("png-writer");
    DeviceBitmap bitmap;
    ASSERT_TRUE(CreateDeviceBitmap(bitmap, FORMAT_32, 37, 23, false));
    constexpr int IMAGES = 7;
    {
        PngFrameWriter writer;
        for (int k = 0; k < IMAGES; ++k) {
            Paint(bitmap, k);  // the bitmap changes as soon as Queue returns
            ASSERT_TRUE(writer.Queue(bitmap, temp.Path() + "/q-" + std::to_string(k) + ".png"));
        }
        ASSERT_TRUE(writer.Finish());
    }
    for (int k = 0; k < IMAGES; ++k) {
        Paint(bitmap, k);
        std::string direct = temp.Path() + "/d-" + std::to_string(k) + ".png";
        ASSERT_TRUE(WritePng(direct.c_str(), bitmap));
        std::vector<char> queued = ReadBytes(temp.Path() + "/q-" + std::to_string(k) + ".png");
        EXPECT_FALSE(queued.empty()) << k;
        EXPECT_TRUE(queued == ReadBytes(direct)) << "image " << k;
    }
}

TEST(PngFrameWriter, AFailedWriteIsReportedAndNothingAfterItIsWritten) {
    test::TempFolder temp("png-writer");
    DeviceBitmap bitmap;
    ASSERT_TRUE(CreateDeviceBitmap(bitmap, FORMAT_32, 16, 16, false));
    Paint(bitmap, 0);
    const std::string missing = temp.Path() + "/no/such/folder/f-1.png";
    PngFrameWriter writer;
    EXPECT_TRUE(writer.Queue(bitmap, temp.Path() + "/f-0.png"));
    EXPECT_TRUE(writer.Queue(bitmap, missing));  // queued; it fails on the thread
    writer.Queue(bitmap, temp.Path() + "/f-2.png");
    EXPECT_FALSE(writer.Finish());
    EXPECT_EQ(writer.FailedPath(), missing);
    EXPECT_FALSE(writer.Queue(bitmap, temp.Path() + "/f-3.png"));
    EXPECT_FALSE(writer.Finish());
    EXPECT_TRUE(Exists(temp.Path() + "/f-0.png"));
    EXPECT_FALSE(Exists(temp.Path() + "/f-2.png"));
    EXPECT_FALSE(Exists(temp.Path() + "/f-3.png"));
}

}  // namespace
}  // namespace qvz

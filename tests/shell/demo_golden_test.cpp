// The demo rendered headless, frame for frame against committed images: any
// change to what the player draws shows here. After an intended change,
// refresh them with QVZ_UPDATE_GOLDEN=1 ./build/test_shell --gtest_filter='DemoGolden*'
// and look at the new images before committing them. Beside them, the same
// frames against cairo drawing the player's stage (tests/support/
// stage_export.h), which shares our shape parsing but none of our
// rasterizing (coverage, fills, gradients, blending): that one says whether
// the images are right, within what anti-aliasing explains.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/headless_player.h"
#include "shell/rgb_png.h"
#include "tests/support/demo_player.h"
#include "tests/support/stage_export.h"

namespace qvz {
namespace {

TEST(DemoGolden, FramesMatchTheCommittedImages) {
    char pattern[] = "/tmp/qvz-golden-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    // The frame count stays at its default, which has to reach frame 18 for the loop below.
    PlayerOptions options;
    options.headless = true;
    options.movie = "examples/demo.qvz";
    options.pngPattern = folder + "/demo-%02d.png";
    ASSERT_EQ(RunHeadless(options, stderr), 0);
    // Only the variable's presence counts; setting it to 0 also updates.
    bool update = std::getenv("QVZ_UPDATE_GOLDEN") != nullptr;
    for (int frame : {0, 6, 12, 18}) {
        char name[32];
        std::snprintf(name, sizeof name, "demo-%02d.png", frame);
        std::string rendered = folder + "/" + name;
        std::string golden = std::string("tests/shell/golden/") + name;
        // copy_file throws if the target exists unless overwriting is asked for.
        if (update) std::filesystem::copy_file(rendered, golden, std::filesystem::copy_options::overwrite_existing);
        std::vector<uint8_t> have, want;
        uint32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
        ASSERT_TRUE(ReadRgb(rendered, have, w1, h1)) << rendered;
        ASSERT_TRUE(ReadRgb(golden, want, w2, h2)) << golden;
        // Equal sizes must be settled first, because the loop indexes both buffers by the length
        // of one.
        ASSERT_EQ(w1, w2);
        ASSERT_EQ(h1, h2);
        size_t differing = 0;
        for (size_t i = 0; i < have.size(); i += 3)
            differing += have[i] != want[i] || have[i + 1] != want[i + 1] || have[i + 2] != want[i + 2];
        EXPECT_EQ(differing, 0u) << name << ": pixels differ from " << golden;
    }
    std::filesystem::remove_all(folder);
}

// How far our anti-aliased frames may be from cairo's. We take 4 x 4 samples
// a pixel where cairo computes the exact covered area: on one edge the two
// differ by up to about an eighth of the pixel, 32 of 255 at full contrast,
// and where two edges share a pixel (corners, thin strokes, glyph stems) by
// twice that. Differences beyond 64 are left where the exporter draws a
// little differently (stroke joins, glyph outlines): about a dozen pixels
// of an image. Edge pixels that lose a sample column, partial pixels of
// non-solid runs given the complement of their coverage, or one-pixel runs
// given a sample more, put several times as many there; a sample less at a
// run's right end stays inside these bounds and is left to the rasterizer's
// hand-computed coverage tests.
constexpr int32_t EDGE_DIFFERENCE = 32;
constexpr double EDGE_PIXEL_SHARE = 0.006;  // now 0.27-0.35 % of the image
constexpr int32_t SHARED_EDGE_DIFFERENCE = 64;
constexpr int64_t PIXELS_BEYOND_SHARED_EDGES = 24;  // now 9-13
constexpr double MEAN_DIFFERENCE = 0.75;            // now 0.43-0.51

int64_t PixelsAbove(const stage::DifferenceCounts& counts, int32_t difference) {
    int64_t n = 0;
    for (size_t d = size_t(difference) + 1; d < counts.size(); d++) n += counts[d];
    return n;
}

TEST(DemoGolden, FramesMatchCairoDrawingTheSameStage) {
    std::vector<uint8_t> movie = ReadDemo();
    ASSERT_FALSE(movie.empty()) << "examples/demo.qvz (run from the project folder)";
    DemoPlayer demo;
    // The headless view of the demo's 6400 x 4800 twip frame.
    ASSERT_TRUE(demo.Load(movie, 320, 240));
    for (int image = 0; image <= 18; image++) {
        demo.ShowImage(image, false);
        if (image % 6) continue;  // the images of the golden test
        stage::Frame frame = stage::ExportFrame(demo.player);
        stage::Canvas canvas(frame);
        stage::DrawFrame(canvas.cr, frame);
        const DeviceBitmap& ours = demo.player.display.deviceBitmap;
        stage::DifferenceCounts counts = stage::PixelDifferences(ours, canvas.surface);
        double pixels = double(ours.width) * ours.height;
        EXPECT_LE(double(PixelsAbove(counts, EDGE_DIFFERENCE)), EDGE_PIXEL_SHARE * pixels) << "image " << image;
        EXPECT_LE(PixelsAbove(counts, SHARED_EDGE_DIFFERENCE), PIXELS_BEYOND_SHARED_EDGES) << "image " << image;
        EXPECT_LE(stage::MeanChannelDifference(ours, canvas.surface), MEAN_DIFFERENCE) << "image " << image;
    }
}

}  // namespace
}  // namespace qvz

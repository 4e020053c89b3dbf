// The demo rendered headless, frame for frame against committed images: any
// change to what the player draws shows here. After an intended change,
// refresh them with QVZ_UPDATE_GOLDEN=1 ./build/test_shell --gtest_filter='DemoGolden*'
// and look at the new images before committing them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/headless_player.h"
#include "shell/rgb_png.h"

namespace qvz {
namespace {

TEST(DemoGolden, FramesMatchTheCommittedImages) {
    char pattern[] = "/tmp/qvz-golden-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    PlayerOptions options;
    options.headless = true;
    options.movie = "examples/demo.qvz";
    options.pngPattern = folder + "/demo-%02d.png";
    ASSERT_EQ(RunHeadless(options, stderr), 0);
    bool update = std::getenv("QVZ_UPDATE_GOLDEN") != nullptr;
    for (int frame : {0, 6, 12, 18}) {
        char name[32];
        std::snprintf(name, sizeof name, "demo-%02d.png", frame);
        std::string rendered = folder + "/" + name;
        std::string golden = std::string("tests/shell/golden/") + name;
        if (update) std::filesystem::copy_file(rendered, golden, std::filesystem::copy_options::overwrite_existing);
        std::vector<uint8_t> have, want;
        uint32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
        ASSERT_TRUE(ReadRgb(rendered, have, w1, h1)) << rendered;
        ASSERT_TRUE(ReadRgb(golden, want, w2, h2)) << golden;
        ASSERT_EQ(w1, w2);
        ASSERT_EQ(h1, h2);
        size_t differing = 0;
        for (size_t i = 0; i < have.size(); i += 3)
            differing += have[i] != want[i] || have[i + 1] != want[i + 1] || have[i + 2] != want[i + 2];
        EXPECT_EQ(differing, 0u) << name << ": pixels differ from " << golden;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qvz

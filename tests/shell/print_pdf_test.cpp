// The demo printed headless to a PDF: every frame is a page of the view's
// size, and each page, rasterized at 72 dots to the inch by pdftoppm, shows
// the frame the headless PNG of the same frame shows, within anti-aliasing.
// The spinner is left out of the comparison: it is a clip with a timeline
// of its own, which printing the movie's frames does not move, and its fill
// is translucent, which prints opaque.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/headless_player.h"
#include "shell/rgb_png.h"

extern char** environ;

namespace qvz {
namespace {

// Runs pdftoppm on one page; false when it could not run or failed.
bool RasterizePage(const std::string& pdf, int page, const std::string& prefix) {
    std::string number = std::to_string(page);
    std::vector<std::string> args = {"pdftoppm", "-r", "72", "-png", "-singlefile", "-f", number, "-l", number,
                                     pdf, prefix};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, "pdftoppm", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(PrintPdf, DemoPagesShowTheFramesOfTheHeadlessImages) {
    char pattern[] = "/tmp/qvz-print-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    PlayerOptions options;
    options.headless = true;
    options.movie = "examples/demo.qvz";
    options.pngPattern = folder + "/frame-%02d.png";
    options.printPath = folder + "/demo.pdf";
    ASSERT_EQ(RunHeadless(options, stderr), 0);
    // The spinner's clip was at its frame 7 when printing started, as in
    // images 7, 15 and 23.
    for (int frame : {7, 15, 23}) {
        SCOPED_TRACE(frame);
        std::string prefix = folder + "/page-" + std::to_string(frame);
        ASSERT_TRUE(RasterizePage(options.printPath, frame + 1, prefix)) << "pdftoppm (poppler-utils) is needed";
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%02d.png", frame);
        std::vector<uint8_t> page, image;
        uint32_t pw = 0, ph = 0, iw = 0, ih = 0;
        ASSERT_TRUE(ReadRgb(prefix + ".png", page, pw, ph));
        ASSERT_TRUE(ReadRgb(folder + name, image, iw, ih));
        ASSERT_EQ(pw, iw);
        ASSERT_EQ(ph, ih);
        int64_t total = 0, compared = 0, far = 0;
        for (uint32_t y = 0; y < ih; y++)
            for (uint32_t x = 0; x < iw; x++) {
                if (x >= 200 && x < 300 && y >= 120 && y < 220) continue;  // the spinner
                for (int c = 0; c < 3; c++) {
                    size_t i = (size_t(y) * iw + x) * 3 + c;
                    int d = std::abs(int(page[i]) - int(image[i]));
                    total += d;
                    far += d > 64;
                    compared++;
                }
            }
        double mean = double(total) / double(compared);
        EXPECT_LT(mean, 1.5);
        EXPECT_LT(far, compared / 200);  // edges only
        std::printf("page %d: mean channel difference %.3f, %lld of %lld channels differ by more than 64\n",
                    frame + 1, mean, static_cast<long long>(far), static_cast<long long>(compared));
    }
    std::string remove = folder;
    std::filesystem::remove_all(remove);
}

}  // namespace
}  // namespace qvz

// The keyboard example played headless with its events file: the square
// runs right until it meets the block, beeps once on contact, then goes
// up; checked by the square's pixels and by where the WAV holds sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "example_movie.h"
#include "shell/headless_player.h"

namespace qvz {
namespace {

constexpr uint32_t ORANGE = 0xF0A030;

bool IsOrange(const std::string& path, int x, int y) { return PixelOf(path, x, y) == ORANGE; }

// Frames (44.1 kHz stereo) of the WAV data that are not silent: first, last.
std::pair<int64_t, int64_t> SoundSpan(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    int64_t first = -1, last = -1;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        if (bytes[i] == 0 && bytes[i + 1] == 0) continue;
        int64_t frame = int64_t(i - 44) / 4;
        if (first < 0) first = frame;
        last = frame;
    }
    return {first, last};
}

TEST(KeyboardExample, ArrowKeysMoveTheSquareIntoTheBlockWithABeep) {
    std::string folder;
    CompileExample("keyboard", folder);

    PlayerOptions options;
    options.headless = true;
    options.movie = folder + "/keyboard.qvz";
    options.frames = 40;
    options.eventsPath = "examples/keyboard.events";
    options.pngPattern = folder + "/k-%02d.png";
    options.wavPath = folder + "/k.wav";
    ASSERT_EQ(RunHeadless(options, stderr), 0);
    auto image = [&](int k) {
        char name[16];
        std::snprintf(name, sizeof name, "/k-%02d.png", k);
        return folder + name;
    };
    // 20 pixels square from (40, 110); 4 pixels a frame while a key is held.
    EXPECT_TRUE(IsOrange(image(0), 40, 110));
    EXPECT_FALSE(IsOrange(image(0), 60, 110));
    EXPECT_TRUE(IsOrange(image(10), 80, 110));  // ten steps right
    EXPECT_FALSE(IsOrange(image(10), 79, 110));
    // Held back: a step to 140 would touch the block at 160.
    EXPECT_TRUE(IsOrange(image(29), 155, 110));
    EXPECT_FALSE(IsOrange(image(29), 156, 110));
    EXPECT_TRUE(IsOrange(image(39), 136, 82));  // then up seven steps
    EXPECT_FALSE(IsOrange(image(39), 136, 110));

    // One beep of 100 ms, starting with the frame of the first contact
    // (the 25th step, about a second in at 24 frames a second).
    auto [first, last] = SoundSpan(options.wavPath);
    EXPECT_GT(first, 44100 * 24 / 24);
    EXPECT_LT(first, 44100 * 27 / 24 + 44100 / 5);
    EXPECT_LE(last - first, 4410);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qvz

// The buttons example played headless with its events file: hover, press,
// release, Tab focus, Enter and a typed key, checked by exact pixels of the
// panel, the first two buttons' faces and the focus frame in each image.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "example_movie.h"
#include "shell/headless_player.h"

namespace qvz {
namespace {

// The panel starts grey and takes the colour of the button last triggered: red for the first,
// green for the second, blue for the third.
constexpr uint32_t GREY = 0x707070, RED = 0xE04040, GREEN = 0x40C060, BLUE = 0x4070E0;
// The faces of a button at rest, under the pointer and held down.
constexpr uint32_t UP = 0x586070, OVER = 0x8890A8, DOWN = 0x303848;
constexpr uint32_t FOCUS = 0xFFFF00;

// The events file is named relative to the project folder, so the test has to run from there.
TEST(ButtonsExample, EventsDriveTheButtonsFrameByFrame) {
    std::string folder;
    CompileExample("buttons", folder);

    PlayerOptions options;
    options.headless = true;
    options.movie = folder + "/buttons.qvz";
    // One frame for each row of the images table below; the checking loop also counts to 9, so all
    // three change together.
    options.frames = 9;
    options.eventsPath = "examples/buttons.events";
    options.pngPattern = folder + "/b-%02d.png";
    ASSERT_EQ(RunHeadless(options, stderr), 0);

    struct Image {
        const char* what;
        uint32_t panel, first, second;
        bool focused;
    };
    // Each row builds on the events before it. The panel stays red while the pointer moves to the
    // second button and changes only with the next click. In the seventh row the pointer has left,
    // yet the first button shows its OVER face because it holds the focus.
    const Image images[] = {
        {"as first shown", GREY, UP, UP, false},
        {"pointer over the first", GREY, OVER, UP, false},
        {"first pressed", GREY, DOWN, UP, false},
        {"first released inside", RED, OVER, UP, false},
        {"pointer over the second", RED, UP, OVER, false},
        {"second clicked", GREEN, UP, OVER, false},
        {"pointer gone, Tab focuses the first", GREEN, OVER, UP, true},
        {"Enter presses the focused first", RED, OVER, UP, true},
        {"typing 3 runs the third's key condition", BLUE, OVER, UP, true},
    };
    for (int k = 0; k < 9; k++) {
        char name[32];
        // Must give the same names as pngPattern, with numbering from 0.
        std::snprintf(name, sizeof name, "/b-%02d.png", k);
        std::string path = folder + name;
        const Image& want = images[k];
        EXPECT_EQ(PixelOf(path, 160, 80), want.panel) << k << ": " << want.what;
        EXPECT_EQ(PixelOf(path, 30, 180), want.first) << k << ": " << want.what;
        EXPECT_EQ(PixelOf(path, 140, 180), want.second) << k << ": " << want.what;
        // Only the presence of the focus colour is compared, so rows without focus do not fix what
        // else this pixel shows.
        EXPECT_EQ(PixelOf(path, 20, 200) == FOCUS, want.focused) << k << ": " << want.what;
    }
    std::filesystem::remove_all(folder);
}

TEST(ButtonsExample, ABadEventsLineIsAUsageError) {
    char pattern[] = "/tmp/qvz-events-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    std::ofstream(folder + "/bad.events") << "1 move 10 10\n2 click\n";
    PlayerOptions options;
    options.headless = true;
    options.movie = "examples/demo.qvz";
    options.eventsPath = folder + "/bad.events";
    // Stands in for stderr so that the message can be read back.
    FILE* errors = tmpfile();
    EXPECT_EQ(RunHeadless(options, errors), 2);
    // The stream was just written to and must be repositioned before it is read.
    rewind(errors);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, errors), nullptr);
    fclose(errors);
    EXPECT_EQ(std::string(line), "qvzplay: " + folder + "/bad.events:2: unknown event kind \"click\"\n");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qvz

// The buttons example played headless with its events file: hover, press,
// release, Tab focus, Enter and a typed key, checked by exact pixels of the
// panel, the first two buttons' faces and the focus frame in each image.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/assembler_syntax.h"
#include "authoring/source_compiler.h"
#include "shell/headless_player.h"

namespace qvz {
namespace {

// Plays movies through RunHeadless and judges the run by its output. The first test compiles the
// example source, writes the movie to a fresh temporary folder, plays it with the events file and
// samples four points in each of nine PNG images through PixelOf. The second feeds a faulty events
// file and checks the exit code and the message. Example paths are relative, so the tests must run
// from the folder that holds examples/.
uint32_t PixelOf(const std::string& path, int x, int y) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // A packed colour uses only the low 24 bits, so this value can never equal one and an
    // unreadable image fails the colour checks.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return 0xDEADBEEF;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    uint32_t width = image.width;
    png_image_free(&image);
    if (!ok) return 0xDEADBEEF;
    // Rows are packed without padding, three bytes a pixel, so pixel (x, y) starts at (y * width +
    // x) * 3. The point must lie inside the image.
    const uint8_t* p = &pixels[(size_t(y) * width + size_t(x)) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// Packed as PixelOf returns them, 0xRRGGBB. They must match the colours drawn by the example
// source.
constexpr uint32_t GREY = 0x707070, RED = 0xE04040, GREEN = 0x40C060, BLUE = 0x4070E0;
constexpr uint32_t UP = 0x586070, OVER = 0x8890A8, DOWN = 0x303848;
constexpr uint32_t FOCUS = 0xFFFF00;

TEST(ButtonsExample, EventsDriveTheButtonsFrameByFrame) {
    std::ifstream in("examples/buttons.qvzs");
    ASSERT_TRUE(in);
    std::ostringstream source;
    source << in.rdbuf();
    std::vector<uint8_t> movie;
    SourceError error;
    AssemblerSyntax actions;
    CompileOptions compile;
    compile.actions = &actions;
    ASSERT_TRUE(CompileMovieSource(source.str(), compile, movie, error)) << error.line << ": " << error.message;
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/qvz-buttons-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    // The unnamed stream closes at the end of the statement, so the whole movie is on disk before
    // the player opens it.
    std::ofstream(folder + "/buttons.qvz", std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));

    PlayerOptions options;
    options.headless = true;
    options.movie = folder + "/buttons.qvz";
    // One frame for each row of images below; the pattern numbers the files from b-00 to b-08.
    options.frames = 9;
    options.eventsPath = "examples/buttons.events";
    options.pngPattern = folder + "/b-%02d.png";
    ASSERT_EQ(RunHeadless(options, stderr), 0);

    // One row is the expected state of one frame. The panel keeps its colour until another button
    // acts, so RED lasts through the frame where the pointer only moves to the second button.
    struct Image {
        const char* what;
        uint32_t panel, first, second;
        bool focused;
    };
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
        std::snprintf(name, sizeof name, "/b-%02d.png", k);
        std::string path = folder + name;
        const Image& want = images[k];
        EXPECT_EQ(PixelOf(path, 160, 80), want.panel) << k << ": " << want.what;
        EXPECT_EQ(PixelOf(path, 30, 180), want.first) << k << ": " << want.what;
        EXPECT_EQ(PixelOf(path, 140, 180), want.second) << k << ": " << want.what;
        // Only whether the focus colour is present is compared, as the colour at this point
        // without focus is not fixed here.
        EXPECT_EQ(PixelOf(path, 20, 200) == FOCUS, want.focused) << k << ": " << want.what;
    }
    std::filesystem::remove_all(folder);
}

TEST(ButtonsExample, ABadEventsLineIsAUsageError) {
    char pattern[] = "/tmp/qvz-events-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    // The first line is valid, so the reported number 2 shows that lines are counted and not just
    // assumed.
    std::ofstream(folder + "/bad.events") << "1 move 10 10\n2 click\n";
    PlayerOptions options;
    options.headless = true;
    options.movie = "examples/demo.qvz";
    options.eventsPath = folder + "/bad.events";
    FILE* errors = tmpfile();
    EXPECT_EQ(RunHeadless(options, errors), 2);
    // The player wrote through this same stream, so it must go back to the start before the
    // message can be read.
    rewind(errors);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, errors), nullptr);
    fclose(errors);
    EXPECT_EQ(std::string(line), "qvzplay: " + folder + "/bad.events:2: unknown event kind \"click\"\n");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qvz

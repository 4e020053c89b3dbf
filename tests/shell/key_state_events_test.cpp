// Key events of the headless events file reach the key states scripts
// read: a movie reports Keys.isHeld for the left arrow at every frame
// through a host command.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "actions_line.h"
#include "authoring/source_compiler.h"
#include "script/names.h"
#include "shell/headless_player.h"

namespace qvz {
namespace {

// Compiles a six-frame movie, plays it headless with an events file and compares the host log with
// the expected key state of each frame. Movie, events and log pass through files in one temporary
// folder, so both inputs must be complete before RunHeadless starts.
TEST(KeyStateEvents, HeadlessKeyEventsReachTheKeyStates) {
    // The host address stays at the bottom of the stack while the call uses up 37, the argument
    // count 1 and the object, leaving url_open_dynamic the address and the call's result.
    std::string frame = Actions(std::string("values_load \"host:held\" 37 1 \"") + KEYS_OBJECT +
                                "\"\nvar_read\nvalues_load \"" + KEYS_IS_DOWN_METHOD +
                                "\"\nmethod_invoke\nurl_open_dynamic 0") +
                        "frame\n";
    std::string source = "movie version 6 rect 0 2000 0 2000 rate 10 frames 6\n";
    for (int i = 0; i < 6; i++) source += frame;
    source += "end\n";
    std::vector<uint8_t> movie;
    SourceError error;
    ASSERT_TRUE(CompileMovieSource(source, CompileOptions(), movie, error)) << error.message;

    char pattern[] = "/tmp/qvz-key-events-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    // The unnamed stream is destroyed at the semicolon, which closes the file before the player
    // opens it.
    std::ofstream(folder + "/keys.qvz", std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    std::ofstream(folder + "/keys.events") << "2 keydown 37\n4 keyup 37\n";

    PlayerOptions options;
    options.headless = true;
    options.movie = folder + "/keys.qvz";
    options.frames = 6;
    options.eventsPath = folder + "/keys.events";
    options.hostLogPath = folder + "/host.log";
    ASSERT_EQ(RunHeadless(options, stderr), 0);
    std::ifstream in(options.hostLogPath, std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), {});
    std::string no = std::string("held\t") + FALSE_TEXT + "\n", yes = std::string("held\t") + TRUE_TEXT + "\n";
    // Frames count from 0 and an event acts before its frame's actions: keydown at 2 shows in
    // frames 2 and 3, keyup at 4 clears it from frame 4.
    EXPECT_EQ(log, no + no + yes + yes + no + no);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qvz

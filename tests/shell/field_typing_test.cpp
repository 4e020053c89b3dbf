// Typing into a field headless: a click gives an input field the text focus
// and places the caret, `--events` keys and text edit it, every edit writes
// the bound variable back and runs its change handler once, and the frames
// show the new text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/assembler_syntax.h"
#include "authoring/source_compiler.h"
#include "rgb_png.h"
#include "shell/headless_player.h"
#include "temp_folder.h"

// fontconfig (device-mode fields) keeps process-wide caches until exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace qvz {
namespace {

// An input field bound to `name` at (20, 20) pixels, 140 by 24; the change
// handler `name_edited` sends the variable to the host log.
const char* const TYPING_MOVIE =
    "movie version 6 rect 0 4000 0 2000 rate 12 frames 1\n"
    "background #ffffff\n"
    "font 1 \"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\" name \"Sans\" chars \" ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz\"\n"
    "editfield 12 bounds 0 2800 0 480 border font 1 height 280 colour #000000ff maxlength 24 var \"name\" text \"Ann\"\n"
    "place 12 depth 1 matrix 1 0 0 1 400 400\n"
    "frame\n"
    "actions {\n"
    "  function_declare \"name_edited\" {\n"
    "    values_load \"host:edited\" \"name\"\n"
    "    var_read\n"
    "    url_open_dynamic 0\n"
    "  }\n"
    "  end\n"
    "}\n"
    "end\n";

// The handler as a frame: the frame labelled `name_edited` sends the
// variable. Below the input field, a markup link to a host command and one
// that calls `greet` with an argument, which it sends on.
const char* const FRAME_HANDLER_MOVIE =
    "movie version 6 rect 0 4000 0 3000 rate 12 frames 2\n"
    "background #ffffff\n"
    "font 1 \"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\" name \"Sans\" chars \" ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz\"\n"
    "editfield 12 bounds 0 2800 0 480 border font 1 height 280 colour #000000ff var \"name\" text \"Ann\"\n"
    "editfield 13 bounds 0 2800 0 480 readonly html font 1 height 280 colour #000000ff var \"\" "
    "text \"<a href=\\\"host:clicked\\\">go there</a>\"\n"
    "place 12 depth 1 matrix 1 0 0 1 400 400\n"
    "editfield 14 bounds 0 2800 0 480 readonly html font 1 height 280 colour #000000ff var \"\" "
    "text \"<a href=\\\"CALL:greet,hi there\\\">greet</a>\"\n"
    "place 13 depth 2 matrix 1 0 0 1 400 1200\n"
    "place 14 depth 3 matrix 1 0 0 1 400 2000\n"
    "actions {\n  timeline_halt\n"
    "  function_declare \"greet\" \"word\" {\n"
    "    values_load \"host:greet\" \"word\"\n    var_read\n    url_open_dynamic 0\n  }\n"
    "  end\n}\n"
    "frame\n"
    "label \"name_edited\"\n"
    "actions {\n  values_load \"host:frame\" \"name\"\n  var_read\n  url_open_dynamic 0\n  end\n}\n"
    "frame\n"
    "end\n";

class FieldTyping : public testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string Read(const std::string& name) {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // Runs the movie for `frames` images with the events; the host log.
    std::string Run(const std::string& events, int frames, const char* source = TYPING_MOVIE) {
        std::vector<uint8_t> movie;
        SourceError error;
        AssemblerSyntax actions;
        CompileOptions compile;
        compile.actions = &actions;
        EXPECT_TRUE(CompileMovieSource(source, compile, movie, error))
            << error.line << ": " << error.message;
        PlayerOptions options;
        options.headless = true;
        options.movie = Write("typing.qvz", std::string(movie.begin(), movie.end()));
        options.frames = frames;
        options.pngPattern = folder + "/f-%d.png";
        options.eventsPath = Write("events.txt", events);
        options.hostLogPath = folder + "/host.log";
        EXPECT_EQ(RunHeadless(options, stderr), 0);
        return Read("host.log");
    }
    std::vector<uint8_t> Image(int index) {
        std::vector<uint8_t> pixels;
        uint32_t width = 0, height = 0;
        EXPECT_TRUE(ReadRgb(folder + "/f-" + std::to_string(index) + ".png", pixels, width, height));
        return pixels;
    }

    test::TempFolder temp{"typing-test"};
    const std::string folder = temp.Path();
};

TEST_F(FieldTyping, ClickTypeAndDeleteWriteTheVariableBackOncePerEdit) {
    std::string log = Run(
        "1 move 60 30\n1 down\n1 up\n"
        "1 keydown 35\n1 keyup 35\n"  // End: a move, no edit
        "2 text ie\n"
        "3 keydown 8\n3 keyup 8\n",   // backspace
        4);
    EXPECT_EQ(log, "edited\tAnni\nedited\tAnnie\nedited\tAnni\n");
    EXPECT_NE(Image(1), Image(2));  // the typed text shows
    EXPECT_NE(Image(2), Image(3));
}

TEST_F(FieldTyping, AFrameHandlerRunsAtOnceAndLinksRequestOrCall) {
    std::string log = Run("1 move 60 30\n1 down\n1 up\n1 text x\n"
                          "2 move 30 70\n2 down\n2 up\n"
                          "3 move 30 110\n3 down\n3 up\n",
                          4, FRAME_HANDLER_MOVIE);
    // The click falls after "Ann"; the script prefix is matched in any case.
    EXPECT_EQ(log, "frame\tAnnx\nclicked\t_self\ngreet\thi there\n");
}

TEST_F(FieldTyping, KeysWithoutTheTextFocusEditNothing) {
    EXPECT_EQ(Run("1 text xyz\n2 keydown 8\n", 3), "");
}

}  // namespace
}  // namespace qvz

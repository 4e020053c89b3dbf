// The command line of the player:
//   qvzplay --headless [--frames N] [--png PATTERN] [--wav FILE] [--size WxH]
//           [--quality low|medium|high] [--events FILE] [--host-log FILE|-]
//           [--script-limit N] MOVIE
// and, without --headless, `qvzplay [MOVIE]` for the window. A projector
// may leave MOVIE out in both forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvz {

// Actions a headless run's script may execute before the long-script rule
// stops it: a loop over variables runs about 22 million actions a second
// on a current machine, so this is the window's 15 seconds.
constexpr uint64_t DEFAULT_SCRIPT_LIMIT = 300000000;

struct PlayerOptions {
    bool headless = false;
    int frames = -1;  // -1: the movie's frame count (at least 1)
    std::string pngPattern;
    std::string wavPath;
    int width = 0;  // 0: the frame rectangle's size
    int height = 0;
    int quality = 2;
    std::string eventsPath;
    std::string hostLogPath;  // "-" is standard output
    uint64_t scriptLimit = DEFAULT_SCRIPT_LIMIT;
    std::string movie;
    // Set when the program file carries a projector payload: without a
    // movie argument that payload plays.
    std::string projectorPath;
};

// Parses argv[1..] into `options`, keeping its projectorPath; on bad usage
// returns false with a one-line reason.
bool ParsePlayerOptions(const std::vector<std::string>& arguments, PlayerOptions& options,
                        std::string& error);

// A PNG pattern must hold exactly one integer conversion (%d, %i or %u with
// optional 0 flag and width) and may hold %%; anything else is refused so that
// the pattern can never read arguments that are not there.
bool ValidFramePattern(const std::string& pattern);
std::string FormatFramePath(const std::string& pattern, int frame);

constexpr const char* PLAYER_USAGE =
    "usage: qvzplay [MOVIE]\n"
    "       qvzplay --headless [--frames N] [--png PATTERN] [--wav FILE] [--size WxH]\n"
    "               [--quality low|medium|high] [--events FILE] [--host-log FILE|-]\n"
    "               [--script-limit N] MOVIE\n";

// What --help prints after the usage.
constexpr const char* PLAYER_HELP =
    "\n"
    "  --headless         no window and no audio; a virtual clock moves one frame per tick\n"
    "  --frames N         write images 0..N-1 (default: the movie's frame count)\n"
    "  --png PATTERN      each image as a PNG, PATTERN holding one %d (out/frame-%04d.png)\n"
    "  --wav FILE         all mixed sound, 16-bit stereo 44100 Hz, on movie time\n"
    "  --size WxH         the view in pixels (default: the movie's frame size)\n"
    "  --quality Q        low, medium or high (default high)\n"
    "  --events FILE      input, one line each: K move X Y | K down | K up | K keydown CODE |\n"
    "                     K keyup CODE | K text TEXT, delivered just before tick K\n"
    "  --host-log FILE|-  every host command the movie sends: name, TAB, argument\n"
    "  --script-limit N   a script that runs N actions without ending is stopped as a\n"
    "                     long script is in the window: one warning on stderr, the scripts\n"
    "                     stay stopped, the frames go on (default 300000000,\n"
    "                     about the window's 15 seconds)\n"
    "  --version          the player's version\n";

}  // namespace qvz

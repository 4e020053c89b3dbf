// The command line of the player:
//   qvzplay --headless [--frames N] [--png PATTERN] [--wav FILE] [--size WxH]
//           [--quality low|medium|high] [--events FILE] [--host-log FILE|-]
//           [--now SECONDS] MOVIE
// and, without --headless, `qvzplay [MOVIE]` for the window. A projector
// may leave MOVIE out in both forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvz {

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
    // The time of day scripts see at the start, in seconds since 1970 UTC;
    // without --now the real time at the start.
    bool nowGiven = false;
    int64_t nowSeconds = 0;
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
    "               [--now SECONDS] MOVIE\n"
    "  --now SECONDS  the time of day scripts see at the start of a headless run, in seconds\n"
    "                 since 1970 UTC (default: the real time); it then moves with the frames,\n"
    "                 so runs with the same --now and TZ render the same images\n";

}  // namespace qvz

// The command line of the player:
//   qvzplay --headless [--frames N] [--png PATTERN] [--wav FILE] [--size WxH]
//           [--quality low|medium|high] [--events FILE] [--host-log FILE|-] MOVIE
// and, without --headless, `qvzplay [MOVIE]` for the window. A projector
// may leave MOVIE out in both forms.
#pragma once

#include <string>
#include <vector>

#include "core/view_mapping.h"

namespace qvz {

struct PlayerOptions {
    bool headless = false;
    int frames = -1;  // -1: the movie's frame count (at least 1)
    std::string pngPattern;
    std::string wavPath;
    int width = 0;  // 0: the frame rectangle's size
    int height = 0;
    int quality = QUALITY_HIGH;
    std::string eventsPath;
    std::string hostLogPath;  // "-" is standard output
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
    "               [--quality low|medium|high] [--events FILE] [--host-log FILE|-] MOVIE\n";

}  // namespace qvz

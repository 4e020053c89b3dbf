// The command line of the player:
//   qvzplay --headless [--frames N] [--png PATTERN] [--wav FILE] [--size WxH]
//           [--quality low|medium|high] [--events FILE] [--host-log FILE|-]
//           [--video FILE [--fps-out R] [--progress]] [--now SECONDS]
//           [--script-limit N] [--print-to FILE.pdf] [--render-threads N] MOVIE
// and, without --headless, `qvzplay [MOVIE]` for the window, with -h/--help
// and --version; each option is one entry of the table in
// headless_options.cpp, parsed by shell/command_line (so --opt=value too).
// A projector may leave MOVIE out in both forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/view_mapping.h"

namespace qvz {

// Actions a headless run's script may execute before the long-script rule
// stops it: a loop over variables runs about 22 million actions a second
// on a current machine, so this is the window's 15 seconds.
constexpr uint64_t DEFAULT_SCRIPT_LIMIT = 300000000;

// A frame rate as an exact fraction; {0, 0} means the movie's own.
struct FrameRate {
    int32_t numerator = 0;
    int32_t denominator = 0;
};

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
    std::string videoPath;
    // --print-to: the printable frames as the pages of a PDF, after the run.
    std::string printPath;
    FrameRate videoRate;  // --fps-out
    // --progress: the export's progress as whole lines on stderr even when
    // it is not a terminal, for a program that watches the run.
    bool progressLines = false;
    // The time of day scripts see at the start, in seconds since 1970 UTC;
    // without --now the real time at the start.
    bool nowGiven = false;
    int64_t nowSeconds = 0;
    uint64_t scriptLimit = DEFAULT_SCRIPT_LIMIT;
    // --render-threads: the threads a redraw is split over; 0 means the
    // cores available, at most 8.
    int renderThreads = 0;
    std::string movie;
    // --help and --version: shown, and nothing else is checked or done.
    bool showHelp = false;
    bool showVersion = false;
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

// A rate given as a whole number, a decimal with up to three places or a
// fraction N/M, between 1/1000 and 1000 frames per second, with numerator and
// denominator at most 1000000 so that frame times stay exact in 64 bits.
bool ParseFrameRate(const std::string& text, FrameRate& rate);

constexpr const char* PLAYER_USAGE =
    "usage: qvzplay [OPTION...] [MOVIE]\n"
    "       qvzplay --headless [OPTION...] MOVIE\n";

// The text of --help: usage, every option, the events file and the exit
// statuses.
std::string PlayerHelp();

}  // namespace qvz

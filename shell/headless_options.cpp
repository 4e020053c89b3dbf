// Command-line parsing for the player, strict so that scripts that drive the
// headless player get a usage error (exit 2) instead of a surprise.
#include "shell/headless_options.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "player/render_bands.h"
#include "shell/command_line.h"
#include "shell/video_encoder.h"

namespace qvz {

namespace {

// Maximum view size on each axis, so a typo cannot ask for gigabytes.
constexpr int MAX_VIEW_PIXELS = 16384;
// Eight digits, within the nine that ParseInteger reads.
constexpr int MAX_FRAMES = 10000000;
// Seconds from 1970 to the last valid script time, either way.
constexpr int64_t MAX_NOW_SECONDS = 8640000000000;

// Takes digits alone, so signs, spaces and an empty text are refused. Nine digits at most keep the
// number below 10^9, which fits an int before the range is even checked; leading zeros count
// towards the nine. value is left as it was on failure.
bool ParseInteger(const std::string& text, int minimum, int maximum, int& value) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    long parsed = std::strtol(text.c_str(), nullptr, 10);
    if (parsed < minimum || parsed > maximum) return false;
    value = int(parsed);
    return true;
}

// The long-script limit: up to 10^15 actions, days of scripting.
bool ParseCount(const std::string& text, uint64_t& value) {
    // Fifteen digits stay far inside 64 bits, so strtoull cannot overflow and needs no errno
    // check. Zero is refused by the return below.
    if (text.empty() || text.size() > 15) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return value > 0;
}

// Splits at the first x, so 550x400 gives 550 and 400, while 550x400x2 fails because "400x2" is
// not a number. An upper-case X is not taken as the separator. width may already be set when the
// height is refused.
bool ParseSize(const std::string& text, int& width, int& height) {
    size_t x = text.find('x');
    if (x == std::string::npos) return false;
    return ParseInteger(text.substr(0, x), 1, MAX_VIEW_PIXELS, width) &&
           ParseInteger(text.substr(x + 1), 1, MAX_VIEW_PIXELS, height);
}

// Whole seconds with an optional '-'.
bool ParseSeconds(const std::string& text, int64_t& value) {
    // The number of characters to skip before the digits: 1 for a leading minus, else 0. A lone
    // "-" is then refused as having no digits.
    size_t digits = text.size() > 0 && text[0] == '-' ? 1 : 0;
    // The limit MAX_NOW_SECONDS has 13 digits, so longer input is out of range anyway, and what
    // passes cannot overflow strtoll. The exact bound is checked after the conversion.
    if (text.size() == digits || text.size() - digits > 13) return false;
    for (size_t i = digits; i < text.size(); i++)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    long long parsed = std::strtoll(text.c_str(), nullptr, 10);
    if (parsed < -MAX_NOW_SECONDS || parsed > MAX_NOW_SECONDS) return false;
    value = parsed;
    return true;
}

// The three words match exactly, in lower case; anything else leaves quality unchanged.
bool ParseQuality(const std::string& text, int& quality) {
    if (text == "low") quality = QUALITY_LOW;
    else if (text == "medium") quality = QUALITY_MEDIUM;
    else if (text == "high") quality = QUALITY_HIGH;
    else return false;
    return true;
}

// Bounds each side of a fraction and a whole-number rate; the decimal form has its own limits.
constexpr int MAX_RATE_TERM = 1000000;

}  // namespace

// Turns the three spellings into one fraction, which is kept as given and not reduced: 30 becomes
// 30/1 and 30000/1001 stays as it is. A slash is looked for first, so 29.97/1 fails on its point.
// rate is written only once the value has passed, and then has a numerator above zero, which
// ParsePlayerOptions uses to see that a rate was given.
bool ParseFrameRate(const std::string& text, FrameRate& rate) {
    FrameRate parsed;
    size_t slash = text.find('/');
    size_t point = text.find('.');
    if (slash != std::string::npos) {
        if (!ParseInteger(text.substr(0, slash), 1, MAX_RATE_TERM, parsed.numerator) ||
            !ParseInteger(text.substr(slash + 1), 1, MAX_RATE_TERM, parsed.denominator))
            return false;
    } else if (point != std::string::npos) {
        std::string places = text.substr(point + 1);
        if (places.empty() || places.size() > 3) return false;
        // Padding to three places makes the fraction count thousandths: for 29.97 the places
        // become 970, and 29 * 1000 + 970 gives 29970/1000. Without it, 97 would be read as 0.097.
        places.resize(3, '0');
        int whole = 0, fraction = 0;
        // A point at the very start means no whole part, so .5 is read as 0.5 and becomes
        // 500/1000.
        if (!ParseInteger(point ? text.substr(0, point) : "0", 0, 1000, whole) ||
            !ParseInteger(places, 0, 999, fraction))
            return false;
        parsed = {int32_t(whole * 1000 + fraction), 1000};
    } else {
        parsed.denominator = 1;
        if (!ParseInteger(text, 1, MAX_RATE_TERM, parsed.numerator)) return false;
    }
    // Between 1/1000 and 1000 frames per second.
    if (parsed.numerator == 0 || int64_t(parsed.numerator) > int64_t(parsed.denominator) * 1000 ||
        int64_t(parsed.numerator) * 1000 < parsed.denominator)
        return false;
    rate = parsed;
    return true;
}

// Accepts a pattern with exactly one integer conversion, because its text later becomes part of a
// snprintf format that is given one int. Another conversion, such as %s, or a second number would
// read an argument that was not passed.
bool ValidFramePattern(const std::string& pattern) {
    int conversions = 0;
    for (size_t i = 0; i < pattern.size(); i++) {
        if (pattern[i] != '%') continue;
        i++;
        // A doubled percent sign is a literal one and does not count; the loop's own step moves
        // past the second sign.
        if (i < pattern.size() && pattern[i] == '%') continue;
        if (i < pattern.size() && pattern[i] == '0') i++;
        size_t digits = 0;
        while (i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i]))) i++, digits++;
        // The width may have two digits after an optional zero flag, so %04d and %12d pass and
        // %123d fails. The end test also refuses a pattern that stops before its conversion
        // letter.
        if (digits > 2 || i >= pattern.size()) return false;
        char c = pattern[i];
        if (c != 'd' && c != 'i' && c != 'u') return false;
        conversions++;
    }
    return conversions == 1;
}

// Expects a pattern that ValidFramePattern accepted: the scan below runs to the conversion letter
// without testing for the end. With out/f-%03u.png and frame 7 the result is out/f-007.png.
std::string FormatFramePath(const std::string& pattern, int frame) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); i++) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        size_t start = i++;
        if (pattern[i] == '%') {
            out += '%';
            continue;
        }
        while (pattern[i] != 'd' && pattern[i] != 'i' && pattern[i] != 'u') i++;
        // Copies the percent sign, flag and width but puts d in place of the letter, so the format
        // matches the signed int frame whether the pattern said d, i or u.
        std::string conversion = pattern.substr(start, i - start) + "d";
        char number[64];
        std::snprintf(number, sizeof number, conversion.c_str(), frame);
        out += number;
    }
    return out;
}

// A name with something before ".pdf" (any case).
bool IsPdfPath(const std::string& path) {
    constexpr size_t EXTENSION = 4;
    if (path.size() <= EXTENSION) return false;
    std::string tail = path.substr(path.size() - EXTENSION);
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Wants a real name before the extension: a.PDF passes, while out/.pdf fails because a slash
    // stands right before the dot. A bare .pdf was already refused by its length.
    return tail == ".pdf" && path[path.size() - EXTENSION - 1] != '/';
}

namespace {

// One option of the player: its table entry, whether it needs --headless,
// and how its value goes into the options (false: the value is refused
// with `refusal`).
struct PlayerOption {
    // What the shared command-line parser is given of this option; the other fields stay with the
    // player.
    OptionEntry entry;
    bool needsHeadless;
    // A plain function pointer, so the lambdas in the table can capture nothing and work on the
    // options passed in. Some store the value before testing it, so a refused value can remain in
    // the options.
    bool (*apply)(const std::string& value, PlayerOptions& options);
    // Becomes the whole error message; empty for options without a value, whose apply returns
    // true.
    const char* refusal;
};

// The parser reports an option by its index in this table, so one row holds all that belongs to an
// option and a new one needs no other list. The flag lambdas return the result of their
// assignment, which is true.
const PlayerOption PLAYER_OPTIONS[] = {
    {HELP_OPTION, false, [](const std::string&, PlayerOptions& o) { return o.showHelp = true; }, ""},
    {VERSION_OPTION, false, [](const std::string&, PlayerOptions& o) { return o.showVersion = true; }, ""},
    {{"headless", 0, nullptr, "render to files instead of showing a window"}, false,
     [](const std::string&, PlayerOptions& o) { return o.headless = true; }, ""},
    {{"frames", 0, "N", "render N frames (default: the movie's frame count)"}, true,
     [](const std::string& v, PlayerOptions& o) { return ParseInteger(v, 1, MAX_FRAMES, o.frames); },
     "--frames takes a positive number"},
    {{"png", 0, "PATTERN", "write each frame as a PNG; PATTERN holds one integer conversion,\n"
                           "like out/frame-%04d.png (%% for a percent sign)"},
     true, [](const std::string& v, PlayerOptions& o) { return ValidFramePattern(o.pngPattern = v); },
     "--png takes a pattern with one integer conversion, like out/frame-%04d.png"},
    {{"wav", 0, "FILE", "write the played sound as a WAV file"}, true,
     [](const std::string& v, PlayerOptions& o) { return !(o.wavPath = v).empty(); }, "--wav takes a file name"},
    {{"size", 0, "WxH", "render at W by H pixels (default: the movie's frame size)"}, true,
     [](const std::string& v, PlayerOptions& o) { return ParseSize(v, o.width, o.height); },
     "--size takes WxH, for example 550x400"},
    {{"quality", 0, "Q", "low, medium or high (default high)"}, false,
     [](const std::string& v, PlayerOptions& o) { return ParseQuality(v, o.quality); },
     "--quality takes low, medium or high"},
    {{"events", 0, "FILE", "deliver the input events of FILE (see EVENTS FILE below)"}, true,
     [](const std::string& v, PlayerOptions& o) { return !(o.eventsPath = v).empty(); },
     "--events takes a file name"},
    {{"host-log", 0, "FILE", "write each host command as NAME<TAB>ARGUMENT to FILE, - for stdout"}, true,
     [](const std::string& v, PlayerOptions& o) { return !(o.hostLogPath = v).empty(); },
     "--host-log takes a file name or -"},
    {{"video", 0, "FILE", "encode the frames and sound into FILE.mp4, FILE.webm or FILE.mkv"}, true,
     [](const std::string& v, PlayerOptions& o) { return FindVideoContainer(o.videoPath = v) != nullptr; },
     "--video takes a file ending in .mp4, .webm or .mkv"},
    {{"fps-out", 0, "R", "the video's frame rate: 30, 29.97 or 30000/1001 (default: the movie's)"}, true,
     [](const std::string& v, PlayerOptions& o) { return ParseFrameRate(v, o.videoRate); },
     "--fps-out takes a rate up to 1000, like 30, 29.97 or 30000/1001"},
    {{"progress", 0, nullptr, "report the video's progress as whole lines on stderr"}, true,
     [](const std::string&, PlayerOptions& o) { return o.progressLines = true; }, ""},
    {{"now", 0, "SECONDS", "the time of day scripts see at the start, in seconds since 1970 UTC\n"
                           "(default: the real time); it then moves with the frames, so runs\n"
                           "with the same --now and TZ render the same images"},
     true, [](const std::string& v, PlayerOptions& o) { return o.nowGiven = ParseSeconds(v, o.nowSeconds); },
     "--now takes whole seconds since 1970 UTC, for example 1700000000"},
    {{"script-limit", 0, "N", "a script that runs N actions without ending is stopped as the window\n"
                              "stops a long script: one warning on stderr, the scripts stay stopped,\n"
                              "the frames go on (default 300000000, about the window's 15 s)"},
     true, [](const std::string& v, PlayerOptions& o) { return ParseCount(v, o.scriptLimit); },
     "--script-limit takes a positive number of actions"},
    {{"render-threads", 0, "N", "render each redraw in bands of rows on N threads, 1 for one thread\n"
                                "(default: the cores available, at most 8); the images are the same"},
     false,
     [](const std::string& v, PlayerOptions& o) {
         // The bound is the renderer's constant, but the refusal and the help text spell out their
         // numbers, so they must be edited along with it.
         return ParseInteger(v, 1, MAX_RENDER_THREADS, o.renderThreads);
     },
     "--render-threads takes a number from 1 to 64"},
    {{"print-to", 0, "FILE.pdf", "after the run, print the frames labelled for printing (every frame\n"
                                 "when none is) to a PDF, one page of the view's size in points a frame"},
     true, [](const std::string& v, PlayerOptions& o) { return IsPdfPath(o.printPath = v); },
     "--print-to takes a file ending in .pdf"},
};

// Copies the entries in table order, because ParsePlayerOptions uses the parser's indexes directly
// on PLAYER_OPTIONS.
std::vector<OptionEntry> PlayerOptionTable() {
    std::vector<OptionEntry> table;
    for (const PlayerOption& option : PLAYER_OPTIONS) table.push_back(option.entry);
    return table;
}

}  // namespace

// Works in two stages: each option's value is checked by itself as it is applied, then the rules
// between options are checked once everything is known. On false, error holds the reason and
// options may be half filled, so it should not be used.
bool ParsePlayerOptions(const std::vector<std::string>& arguments, PlayerOptions& options,
                        std::string& error) {
    // The projector path does not come from the arguments; the caller sets it beforehand. It is
    // carried over the reset, which clears whatever an earlier parse left behind.
    std::string projectorPath = options.projectorPath;
    options = PlayerOptions();
    options.projectorPath = projectorPath;
    ParsedCommandLine parsed;
    if (!ParseCommandLine(arguments, PlayerOptionTable(), parsed, error)) return false;
    bool sawOptionNeedingHeadless = false;
    for (const auto& [index, value] : parsed.options) {
        const PlayerOption& option = PLAYER_OPTIONS[index];
        // Only noted here and judged after the loop, so that --frames 5 --headless is as good as
        // the other order.
        sawOptionNeedingHeadless |= option.needsHeadless;
        if (!option.apply(value, options)) {
            error = option.refusal;
            return false;
        }
    }
    // Help and version skip the checks below, so --help --frames 5 passes without --headless. A
    // bad value still fails, as the loop above has already refused it.
    if (options.showHelp || options.showVersion) return true;
    if (parsed.operands.size() > 1) {
        error = "only one movie can be given";
        return false;
    }
    if (!parsed.operands.empty()) options.movie = parsed.operands[0];
    if (sawOptionNeedingHeadless && !options.headless) {
        error = "that option needs --headless";
        return false;
    }
    // A numerator other than zero means --fps-out was given, since ParseFrameRate refuses a rate
    // of zero.
    if ((options.videoRate.numerator || options.progressLines) && options.videoPath.empty()) {
        error = "--fps-out and --progress need --video";
        return false;
    }
    // A projector path stands in for a movie argument. Without --headless a missing movie is no
    // error, so the window can start empty.
    if (options.headless && options.movie.empty() && options.projectorPath.empty()) {
        error = "--headless needs a movie";
        return false;
    }
    return true;
}

// The option list comes from the same table the parser uses, so the two stay in step. The events
// section is written by hand and must follow ParseLine when a kind is added or its arguments
// change.
std::string PlayerHelp() {
    return std::string(PLAYER_USAGE) +
           "\nPlays a QVZ movie in a window; with --headless renders it to image, sound or video\n"
           "files instead. Options take their value as --opt VALUE or --opt=VALUE.\n\n" +
           OptionHelp(PlayerOptionTable()) +
           "\nEVENTS FILE\n"
           "  One event a line, `K KIND ARGS`, delivered just before frame tick K (ticks never\n"
           "  go back). Blank lines and lines starting with # are skipped. Kinds:\n"
           "    K move X Y        the pointer moves to view pixel X, Y\n"
           "    K down, K up      the mouse button is pressed, released\n"
           "    K keydown CODE    a key goes down; CODE is the virtual-key code scripts see\n"
           "    K keyup CODE      the key goes up\n"
           "    K text TEXT       TEXT (UTF-8, to the end of the line) is typed\n"
           "\nEXIT STATUS\n"
           "  0 done, 1 the movie or an output failed, 2 bad usage or events file,\n"
           "  130 a video export interrupted by Ctrl+C.\n";
}

}  // namespace qvz

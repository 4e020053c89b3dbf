// Command-line parsing for the player, strict so that scripts that drive the
// headless player get a usage error (exit 2) instead of a surprise.
#include "shell/headless_options.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "shell/video_encoder.h"

namespace qvz {

namespace {

// Maximum view size on each axis, so a typo cannot ask for gigabytes.
constexpr int MAX_VIEW_PIXELS = 16384;
constexpr int MAX_FRAMES = 10000000;
// Seconds from 1970 to the last valid script time, either way.
constexpr int64_t MAX_NOW_SECONDS = 8640000000000;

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
    if (text.empty() || text.size() > 15) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return value > 0;
}

bool ParseSize(const std::string& text, int& width, int& height) {
    size_t x = text.find('x');
    if (x == std::string::npos) return false;
    return ParseInteger(text.substr(0, x), 1, MAX_VIEW_PIXELS, width) &&
           ParseInteger(text.substr(x + 1), 1, MAX_VIEW_PIXELS, height);
}

// Whole seconds with an optional '-'.
bool ParseSeconds(const std::string& text, int64_t& value) {
    size_t digits = text.size() > 0 && text[0] == '-' ? 1 : 0;
    if (text.size() == digits || text.size() - digits > 13) return false;
    for (size_t i = digits; i < text.size(); i++)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    long long parsed = std::strtoll(text.c_str(), nullptr, 10);
    if (parsed < -MAX_NOW_SECONDS || parsed > MAX_NOW_SECONDS) return false;
    value = parsed;
    return true;
}

bool ParseQuality(const std::string& text, int& quality) {
    if (text == "low") quality = QUALITY_LOW;
    else if (text == "medium") quality = QUALITY_MEDIUM;
    else if (text == "high") quality = QUALITY_HIGH;
    else return false;
    return true;
}

constexpr int MAX_RATE_TERM = 1000000;

}  // namespace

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
        places.resize(3, '0');
        int whole = 0, fraction = 0;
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

bool ValidFramePattern(const std::string& pattern) {
    int conversions = 0;
    for (size_t i = 0; i < pattern.size(); i++) {
        if (pattern[i] != '%') continue;
        i++;
        if (i < pattern.size() && pattern[i] == '%') continue;
        if (i < pattern.size() && pattern[i] == '0') i++;
        size_t digits = 0;
        while (i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i]))) i++, digits++;
        if (digits > 2 || i >= pattern.size()) return false;
        char c = pattern[i];
        if (c != 'd' && c != 'i' && c != 'u') return false;
        conversions++;
    }
    return conversions == 1;
}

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
    return tail == ".pdf" && path[path.size() - EXTENSION - 1] != '/';
}

bool ParsePlayerOptions(const std::vector<std::string>& arguments, PlayerOptions& options,
                        std::string& error) {
    std::string projectorPath = options.projectorPath;
    options = PlayerOptions();
    options.projectorPath = projectorPath;
    bool sawOptionNeedingHeadless = false;
    for (size_t i = 0; i < arguments.size(); i++) {
        const std::string& arg = arguments[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= arguments.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = arguments[++i];
            return true;
        };
        std::string text;
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--frames") {
            sawOptionNeedingHeadless = true;
            if (!value(text)) return false;
            if (!ParseInteger(text, 1, MAX_FRAMES, options.frames)) {
                error = "--frames takes a positive number";
                return false;
            }
        } else if (arg == "--png") {
            sawOptionNeedingHeadless = true;
            if (!value(options.pngPattern)) return false;
            if (!ValidFramePattern(options.pngPattern)) {
                error = "--png takes a pattern with one integer conversion, like out/frame-%04d.png";
                return false;
            }
        } else if (arg == "--wav") {
            sawOptionNeedingHeadless = true;
            if (!value(options.wavPath)) return false;
        } else if (arg == "--size") {
            sawOptionNeedingHeadless = true;
            if (!value(text)) return false;
            if (!ParseSize(text, options.width, options.height)) {
                error = "--size takes WxH, for example 550x400";
                return false;
            }
        } else if (arg == "--quality") {
            if (!value(text)) return false;
            if (!ParseQuality(text, options.quality)) {
                error = "--quality takes low, medium or high";
                return false;
            }
        } else if (arg == "--events") {
            sawOptionNeedingHeadless = true;
            if (!value(options.eventsPath)) return false;
        } else if (arg == "--host-log") {
            sawOptionNeedingHeadless = true;
            if (!value(options.hostLogPath)) return false;
        } else if (arg == "--video") {
            sawOptionNeedingHeadless = true;
            if (!value(options.videoPath)) return false;
            if (!FindVideoContainer(options.videoPath)) {
                error = "--video takes a file ending in .mp4, .webm or .mkv";
                return false;
            }
        } else if (arg == "--fps-out") {
            sawOptionNeedingHeadless = true;
            if (!value(text)) return false;
            if (!ParseFrameRate(text, options.videoRate)) {
                error = "--fps-out takes a rate up to 1000, like 30, 29.97 or 30000/1001";
                return false;
            }
        } else if (arg == "--progress") {
            sawOptionNeedingHeadless = true;
            options.progressLines = true;
        } else if (arg == "--print-to") {
            sawOptionNeedingHeadless = true;
            if (!value(options.printPath)) return false;
            if (!IsPdfPath(options.printPath)) {
                error = "--print-to takes a file ending in .pdf";
                return false;
            }
        } else if (arg == "--now") {
            sawOptionNeedingHeadless = true;
            if (!value(text)) return false;
            if (!ParseSeconds(text, options.nowSeconds)) {
                error = "--now takes whole seconds since 1970 UTC, for example 1700000000";
                return false;
            }
            options.nowGiven = true;
        } else if (arg == "--script-limit") {
            sawOptionNeedingHeadless = true;
            if (!value(text)) return false;
            if (!ParseCount(text, options.scriptLimit)) {
                error = "--script-limit takes a positive number of actions";
                return false;
            }
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            error = "unknown option " + arg;
            return false;
        } else if (options.movie.empty()) {
            options.movie = arg;
        } else {
            error = "only one movie can be given";
            return false;
        }
    }
    if (sawOptionNeedingHeadless && !options.headless) {
        error = "that option needs --headless";
        return false;
    }
    if ((options.videoRate.numerator || options.progressLines) && options.videoPath.empty()) {
        error = "--fps-out and --progress need --video";
        return false;
    }
    if (options.headless && options.movie.empty() && options.projectorPath.empty()) {
        error = "--headless needs a movie";
        return false;
    }
    return true;
}

}  // namespace qvz

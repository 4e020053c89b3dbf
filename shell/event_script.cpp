// Event-script parsing and delivery. Numbers are decimal and range-checked,
// ticks never decrease, and nothing after a line's arguments is accepted,
// so a mistyped script fails with its line rather than playing differently.
#include "shell/event_script.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "player/player.h"
#include "platform/key_table.h"
#include "shell/code_page.h"

namespace qvz {

namespace {

// Reads the whole word as a decimal number from lo to hi, both included. errno is cleared first
// because strtoll reports overflow there and leaves an older error standing; the check at end
// refuses trailing characters, so "12a" fails. out is written only on success, and the cast loses
// nothing because the ranges passed in this file fit 32 bits.
bool ParseNumber(const std::string& word, int64_t lo, int64_t hi, int32_t& out) {
    if (word.empty()) return false;
    const char* start = word.c_str();
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(start, &end, 10);
    if (errno != 0 || *end != 0 || v < lo || v > hi) return false;
    out = int32_t(v);
    return true;
}

constexpr int64_t MAX_TICK = 0x7FFFFFFF;
// 1048576 pixels; move lines allow this much in either direction, so negative positions pass too.
constexpr int64_t MAX_PIXEL = 1 << 20;
constexpr int64_t MAX_KEY_CODE = 255;

// Splits off the tick and the kind, then lets the kind decide what may follow. A missing kind
// stays empty and gets its own reason at the end. When this returns false the event may already be
// partly filled.
bool ParseLine(const std::string& line, InputEvent& event, std::string& reason) {
    std::istringstream in(line);
    std::string tick, kind;
    in >> tick >> kind;
    if (!ParseNumber(tick, 1, MAX_TICK, event.tick)) {
        reason = "the tick must be a number from 1";
        return false;
    }
    std::vector<std::string> args;
    // Handled before the line is split into words, because reading word by word would lose the
    // spaces inside the text.
    if (kind == "text") {
        // The rest of the line after one space, as it stands.
        std::string::size_type at = line.find("text");
        event.kind = InputKind::TEXT;
        // Five is the length of "text" plus one separator: in "3 text hi" the word is found at 2
        // and the text starts at 7. The size check keeps substr from throwing when the line ends
        // right after the kind.
        event.text = at + 5 <= line.size() ? line.substr(at + 5) : "";
        if (event.text.empty()) {
            reason = "text needs the text";
            return false;
        }
        return true;
    }
    for (std::string word; in >> word;) args.push_back(word);
    // Sets the reason itself, so a caller can return at once; this is also what refuses extra
    // words.
    auto count = [&](size_t n) {
        if (args.size() == n) return true;
        reason = kind + " takes " + std::to_string(n) + (n == 1 ? " argument" : " arguments");
        return false;
    };
    if (kind == "move") {
        event.kind = InputKind::MOVE;
        if (!count(2)) return false;
        if (!ParseNumber(args[0], -MAX_PIXEL, MAX_PIXEL, event.x) || !ParseNumber(args[1], -MAX_PIXEL, MAX_PIXEL, event.y)) {
            reason = "move needs two pixel positions";
            return false;
        }
        return true;
    }
    if (kind == "down" || kind == "up") {
        event.kind = kind == "down" ? InputKind::DOWN : InputKind::UP;
        return count(0);
    }
    if (kind == "keydown" || kind == "keyup") {
        event.kind = kind == "keydown" ? InputKind::KEY_DOWN : InputKind::KEY_UP;
        if (!count(1)) return false;
        if (!ParseNumber(args[0], 1, MAX_KEY_CODE, event.code)) {
            reason = kind + " needs a key code from 1 to 255";
            return false;
        }
        return true;
    }
    reason = kind.empty() ? "an event kind is missing" : "unknown event kind \"" + kind + "\"";
    return false;
}

// One line of a script: skipped (blank or a comment), an event, or bad
// (with "LINE: reason" in `error`).
enum class LineResult { SKIPPED, EVENT, BAD };

// lastTick moves only for an accepted event. Equal ticks pass, so several events can share one
// frame.
LineResult CheckLine(std::string line, int32_t number, int32_t& lastTick, InputEvent& event,
                     std::string& error) {
    // The reader splits at the newline, so a file with CR LF line ends leaves the CR here, where
    // it would become part of a typed text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string::size_type first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') return LineResult::SKIPPED;
    // Clears fields that the previous event set and this kind does not.
    event = InputEvent();
    std::string reason;
    if (!ParseLine(line.substr(first), event, reason)) {
        error = std::to_string(number) + ": " + reason;
        return LineResult::BAD;
    }
    if (event.tick < lastTick) {
        error = std::to_string(number) + ": ticks must not decrease";
        return LineResult::BAD;
    }
    lastTick = event.tick;
    return LineResult::EVENT;
}

}  // namespace

// Loops past skipped lines until there is an event, a bad line or the end. error is not cleared
// here, so the caller must pass it in empty to tell the end of the file from a failure.
bool EventReader::Next(InputEvent& event, std::string& error) {
    std::string line;
    while (!std::feof(file_) && !std::ferror(file_)) {
        line.clear();
        int c;
        while ((c = std::getc(file_)) != EOF && c != '\n') {
            // Tested before the byte is added, so 4096 bytes pass and one more fails. number_
            // still counts the lines before this one, hence the + 1.
            if (line.size() == MAX_EVENT_LINE) {
                error = std::to_string(number_ + 1) + ": the line is longer than " +
                        std::to_string(MAX_EVENT_LINE) + " bytes";
                return false;
            }
            line += char(c);
        }
        // Nothing after the last newline is no line, but a last line without a newline is still
        // checked.
        if (c == EOF && line.empty()) break;
        LineResult result = CheckLine(line, ++number_, lastTick_, event, error);
        if (result == LineResult::BAD) return false;
        if (result == LineResult::EVENT) return true;
    }
    if (std::ferror(file_)) error = std::to_string(number_ + 1) + ": the file cannot be read";
    return false;
}

void EventDriver::Deliver(const InputEvent& event) {
    switch (event.kind) {
        case InputKind::MOVE:
            // Kept because press and release lines carry no position; a press before the first
            // move lands at 0, 0.
            x_ = event.x, y_ = event.y;
            player_.input.MouseMove({x_, y_}, buttonDown_);
            break;
        case InputKind::DOWN:
            buttonDown_ = true;
            player_.input.MouseDown({x_, y_});
            break;
        case InputKind::UP:
            buttonDown_ = false;
            player_.input.MouseUp({x_, y_});
            break;
        case InputKind::KEY_DOWN: {
            TranslatedKey key = TranslateKey(event.code, false, false);
            player_.input.KeyDown(event.code, key.character);
            if (int number = KeyNumberForVirtualKey(event.code)) player_.input.KeyPressed(uint32_t(number), 0);
            break;
        }
        case InputKind::KEY_UP: {
            TranslatedKey key = TranslateKey(event.code, false, false);
            player_.input.KeyUp(event.code, key.character);
            break;
        }
        case InputKind::TEXT:
            for (int code : Utf8ToCodePage(event.text))
                if (code != 8 && code != 9 && code != 13) player_.input.KeyPressed(uint32_t(code), 0);
            break;
    }
}

}  // namespace qvz

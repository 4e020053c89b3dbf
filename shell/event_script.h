// The headless input script: one event a line, `K KIND ARGS`, delivered just
// before frame tick K. Kinds: `move X Y` (view pixels), `down`, `up`,
// `keydown CODE`, `keyup CODE` (the virtual-key codes scripts see) and
// `text UTF8TEXT`. Blank lines and lines starting with '#' are skipped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qvz {

struct Player;

enum class InputKind { MOVE, DOWN, UP, KEY_DOWN, KEY_UP, TEXT };

struct InputEvent {
    int32_t tick = 0;
    InputKind kind = InputKind::MOVE;
    int32_t x = 0, y = 0;  // move
    int32_t code = 0;      // keydown, keyup
    std::string text;      // text
};

// Longest line an events file may hold, so one line is all it ever costs.
constexpr size_t MAX_EVENT_LINE = 4096;

// Reads a script from a file one line at a time, so a file of any length
// costs one line of memory.
class EventReader {
public:
    explicit EventReader(std::FILE* file) : file_(file) {}
    // The next event; false at the end of the file, or on a bad line with
    // "LINE: reason" in `error`.
    bool Next(InputEvent& event, std::string& error);

private:
    std::FILE* file_;
    int32_t number_ = 0;
    int32_t lastTick_ = 0;
};

// Hands one event to the player as the window would: moves carry the
// button state of the last press or release; a key down also goes to
// KeyPressed when the key has a key number; text goes in as characters
// of the code page.
class EventDriver {
public:
    explicit EventDriver(Player& player) : player_(player) {}
    void Deliver(const InputEvent& event);

private:
    Player& player_;
    bool buttonDown_ = false;
    int32_t x_ = 0, y_ = 0;
};

}  // namespace qvz

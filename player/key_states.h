// The state of every virtual key as scripts see it: down or up, and a
// toggle that flips at every press. Every key event of the player feeds
// it, from the window or the headless event script, with scripts on or
// off; it also keeps the code and character of the last key event (-1
// before the first).
#pragma once

#include <cstdint>

namespace qvz {

class KeyStates {
public:
    static constexpr int32_t SIZE = 256;

    void Down(int32_t code, int32_t character);
    void Up(int32_t code, int32_t character);
    // Every key is up again (the window lost the keyboard); toggles stay.
    void ReleaseAll();
    // KEY_STATE_DOWN and KEY_STATE_TOGGLED bits; 0 outside 0..255.
    uint8_t State(int32_t code) const;

    int32_t lastCode = -1;
    int32_t lastCharacter = -1;
    // Key states read as 0 while the window is not in front.
    bool foreground = true;

private:
    uint8_t states_[SIZE] = {};
};

}  // namespace qvz

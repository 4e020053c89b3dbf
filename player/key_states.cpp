// Key states: a code outside the table changes only the last key event.
#include "player/key_states.h"

#include "script/clip_host.h"

namespace qvz {

void KeyStates::Down(int32_t code, int32_t character) {
    lastCode = code;
    lastCharacter = character;
    if (code < 0 || code >= SIZE) return;
    // A held key repeats its down event: it toggles once per press.
    if (!(states_[code] & KEY_STATE_DOWN)) states_[code] ^= KEY_STATE_TOGGLED;
    states_[code] |= KEY_STATE_DOWN;
}

void KeyStates::Up(int32_t code, int32_t character) {
    lastCode = code;
    lastCharacter = character;
    if (code >= 0 && code < SIZE) states_[code] &= uint8_t(~KEY_STATE_DOWN);
}

void KeyStates::ReleaseAll() {
    for (uint8_t& s : states_) s &= uint8_t(~KEY_STATE_DOWN);
}

uint8_t KeyStates::State(int32_t code) const {
    if (!foreground || code < 0 || code >= SIZE) return 0;
    return states_[code];
}

}  // namespace qvz

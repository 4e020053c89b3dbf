// Readers over a button definition: its placement records, the action
// records of the second form (with their condition words), the first
// form's release actions, the colour transforms of the first form and the
// sound slots. Every walk stays inside the definition (or companion record)
// it was given: a size or offset that leads outside it ends the walk.
#pragma once

#include <cstdint>

#include "core/action_queue.h"
#include "core/character_dictionary.h"
#include "format/tag_reader.h"
#include "geom/types.h"

namespace qvz {

// Flag bits of a button record: the states it shows in, and the hit area.
constexpr uint32_t BUTTON_SHOWS_UP = 0x01;
constexpr uint32_t BUTTON_SHOWS_OVER = 0x02;
constexpr uint32_t BUTTON_SHOWS_DOWN = 0x04;
constexpr uint32_t BUTTON_HIT_AREA = 0x08;

// Tracking states of a button (0: no state applied yet).
constexpr uint32_t BUTTON_IDLE = 1;
constexpr uint32_t BUTTON_OVER = 2;
constexpr uint32_t BUTTON_DOWN = 3;
constexpr uint32_t BUTTON_DOWN_OUTSIDE = 4;

// Transitions; each one's number is its bit in a condition word.
enum ButtonTransition : int {
    T_ENTER = 0,
    T_LEAVE = 1,
    T_PRESS = 2,
    T_RELEASE_INSIDE = 3,
    T_PRESSED_EXIT = 4,
    T_PRESSED_RETURN = 5,
    T_RELEASE_OUTSIDE = 6,
    T_MENU_ENTER = 7,
    T_MENU_EXIT = 8,
};
constexpr int BUTTON_TRANSITIONS = 9;
constexpr int BUTTON_SOUND_SLOTS = 4;

// The record flag bits shown in a visual state (none for state 0).
uint32_t ShownFlagsOf(uint32_t state);
// The state a transition leads to.
uint32_t StateAfter(int transition);
// The sound slot a transition plays, or -1.
int SoundSlotOf(int transition);

struct ButtonRecord {
    uint32_t flags = 0;
    uint16_t characterId = 0;
    int32_t layer = 0;
    Matrix matrix;
    ColorTransform colorTransform;
    int32_t index = 0;  // position in the record list, from 0
};

// Walks the placement records of a button definition in order.
class ButtonRecordReader {
public:
    explicit ButtonRecordReader(const CharacterEntry& button);
    // The next record; false at the terminating zero byte or the end.
    bool Next(ButtonRecord& record);

private:
    TagReader reader_;
    TagReader colours_;
    bool secondForm_ = false;
    bool hasColours_ = false;
    int32_t index_ = 0;
};

struct ButtonActionRecord {
    uint32_t conditions = 0;  // bits 0..8: transitions; bits 9..15: key number
    ActionBlock actions;
    uint32_t KeyNumber() const { return (conditions >> 9) & 0x7F; }
};

// Walks the action records of a second-form definition.
class ButtonActionReader {
public:
    explicit ButtonActionReader(const CharacterEntry& button);
    bool Next(ButtonActionRecord& record);

private:
    const uint8_t* at_ = nullptr;
    const uint8_t* end_ = nullptr;
};

bool IsSecondFormButton(const CharacterEntry& button);
// The first form's actions after its records (empty when there are none).
ActionBlock FirstFormActions(const CharacterEntry& button);

// Positions `reader` at the id of sound slot `slot` of the button's sounds
// record; false when the button has none or the record ends before it.
bool OpenSoundSlot(const CharacterEntry& button, int slot, TagReader& reader);

}  // namespace qvz

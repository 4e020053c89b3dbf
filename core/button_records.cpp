// Button definition readers. The record walk reads with a TagReader bounded
// by the definition's end, so a list without its zero byte ends there; the
// action walk checks each 16-bit size against the definition's end before
// following it.
#include "core/button_records.h"

#include "format/record_codes.h"

namespace qvz {

// Decodes button definitions on demand and maps pointer transitions to states, record flags and
// sound slots. In the second form a leading 16-bit offset, counted from its own first byte, leads
// to the action records, so the placement walk skips it and the action walk follows it; each
// placement record there carries its own colour transform. In the first form the actions follow
// the zero byte that ends the placement records, and the colour transforms come from a companion
// record.
uint32_t ShownFlagsOf(uint32_t state) {
    switch (state) {
        case BUTTON_IDLE: return BUTTON_SHOWS_UP;
        case BUTTON_OVER: return BUTTON_SHOWS_OVER;
        case BUTTON_DOWN: return BUTTON_SHOWS_DOWN;
        // Pressed with the pointer outside looks released.
        case BUTTON_DOWN_OUTSIDE: return BUTTON_SHOWS_UP;
        default: return 0;
    }
}

// Leaving, releasing outside, menu exit and any unknown number take the default and lead to idle.
uint32_t StateAfter(int transition) {
    switch (transition) {
        case T_ENTER:
        case T_RELEASE_INSIDE: return BUTTON_OVER;
        case T_PRESS:
        case T_PRESSED_RETURN:
        case T_MENU_ENTER: return BUTTON_DOWN;
        case T_PRESSED_EXIT: return BUTTON_DOWN_OUTSIDE;
        default: return BUTTON_IDLE;
    }
}

// Dragging out and back while pressed has no sound; OpenSoundSlot refuses the -1.
int SoundSlotOf(int transition) {
    switch (transition) {
        case T_LEAVE:
        case T_RELEASE_OUTSIDE:
        case T_MENU_EXIT: return 0;
        case T_ENTER:
        case T_MENU_ENTER: return 1;
        case T_PRESS: return 2;
        case T_RELEASE_INSIDE: return 3;
        default: return -1;
    }
}

bool IsSecondFormButton(const CharacterEntry& button) {
    return button.definingCode == TAG_BUTTON_FORM2;
}

ButtonRecordReader::ButtonRecordReader(const CharacterEntry& button)
    : reader_(button.OpenDefinition()), secondForm_(IsSecondFormButton(button)) {
    if (secondForm_) reader_.Skip(2);  // the offset of the action records
    hasColours_ = !secondForm_ && !button.button.colour.Empty();
    if (hasColours_) colours_ = button.button.colour.Open();
}

bool ButtonRecordReader::Next(ButtonRecord& record) {
    if (reader_.BytesLeft() <= 0) return false;
    record.flags = reader_.ReadU8();
    if (record.flags == 0) return false;
    record.characterId = uint16_t(reader_.ReadU16());
    record.layer = int32_t(reader_.ReadU16());
    record.matrix = reader_.ReadMatrix();
    if (secondForm_) {
        record.colorTransform = reader_.ReadColorTransform(true);
    } else if (hasColours_ && colours_.BytesLeft() > 0) {
        // One transform per placement record in the same order, so both readers step together.
        // When this one runs out, the placement record is still returned, with the default
        // transform.
        record.colorTransform = colours_.ReadColorTransform(false);
        if (colours_.overrun) record.colorTransform = ColorTransform();
    } else {
        record.colorTransform = ColorTransform();
    }
    // A record cut by the definition's end is not used.
    if (reader_.overrun) return false;
    record.index = index_++;
    return true;
}

ButtonActionReader::ButtonActionReader(const CharacterEntry& button) {
    if (!IsSecondFormButton(button) || button.definition.Length() < 2) return;
    const uint8_t* start = button.definition.start;
    end_ = button.definition.end;
    uint32_t offset = uint32_t(start[0]) | uint32_t(start[1]) << 8;
    // Zero means there are no action records. at_ then stays null, which Next takes as the end.
    if (offset == 0 || offset > uint32_t(end_ - start)) return;
    at_ = start + offset;
}

bool ButtonActionReader::Next(ButtonActionRecord& record) {
    if (!at_ || end_ - at_ < 4) return false;
    uint32_t size = uint32_t(at_[0]) | uint32_t(at_[1]) << 8;
    record.conditions = uint32_t(at_[2]) | uint32_t(at_[3]) << 8;
    const uint8_t* next = nullptr;
    // A size of 0 marks the last record, whose actions run to the definition's end.
    const uint8_t* actionsEnd = end_;
    if (size != 0) {
        // Smaller than its own header or leading past the end: the walk stops.
        if (size < 4 || size > uint32_t(end_ - at_)) {
            at_ = nullptr;
            return false;
        }
        // The size counts the four header bytes: size 10 gives 6 action bytes and the next record
        // 10 bytes on.
        next = at_ + size;
        actionsEnd = next;
    }
    record.actions = ActionBlock{at_ + 4, int32_t(actionsEnd - (at_ + 4))};
    at_ = next;
    return true;
}

ActionBlock FirstFormActions(const CharacterEntry& button) {
    if (IsSecondFormButton(button)) return ActionBlock{};
    TagReader reader = button.OpenDefinition();
    for (;;) {
        if (reader.BytesLeft() <= 0) return ActionBlock{};
        if (reader.ReadU8() == 0) break;
        // Passes the 16-bit id and layer. The matrix is bit-packed, so the reader must be aligned
        // before the next flags byte.
        reader.Skip(4);
        reader.ReadMatrix();
        reader.AlignBits();
        if (reader.overrun) return ActionBlock{};
    }
    return ActionBlock{reader.data + reader.position, reader.BytesLeft()};
}

bool OpenSoundSlot(const CharacterEntry& button, int slot, TagReader& reader) {
    if (button.button.sounds.Empty() || slot < 0 || slot >= BUTTON_SOUND_SLOTS) return false;
    reader = button.button.sounds.Open();
    for (int i = 0; i < slot; i++) {
        // An id of 0 has no sound start after it, so an unused slot takes just two bytes.
        if (reader.ReadU16() != 0) reader.ReadSoundStart(nullptr);
        if (reader.overrun) return false;
    }
    return reader.BytesLeft() >= 2;
}

}  // namespace qvz

// Button definitions for the tests: both forms with their placement records,
// condition-word action records and sound slots, built with the authoring
// bit writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/bit_writer.h"
#include "core/button_records.h"
#include "geom/types.h"

namespace qvz::test {

// The flags must not be zero: they are written as the first byte of the record, and a zero byte
// there ends the list.
struct ButtonPart {
    uint32_t flags;
    uint32_t characterId;
    uint32_t layer;
    Matrix matrix = Matrix();
};

struct ButtonAction {
    uint32_t conditions;
    std::vector<uint8_t> actions;
};

// The key sits above the nine transition bits: 'k' is 107, giving 107 * 512 = 0xD600. Keys from
// 128 up would not fit the 16-bit word.
inline uint32_t KeyCondition(uint32_t key) { return key << 9; }

// Lets a test use readable text as action bytes and recognise a block by its content; the bytes
// are not meant to be run.
inline std::vector<uint8_t> TextBytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline void WriteParts(BitWriter& w, const std::vector<ButtonPart>& parts, bool secondForm) {
    for (const ButtonPart& p : parts) {
        w.WriteU8(p.flags);
        w.WriteU16(p.characterId);
        w.WriteU16(p.layer);
        w.WriteMatrix(p.matrix);
        // Only the second form has a colour transform per part; writing it in the first form would
        // shift every part after it.
        if (secondForm) w.WriteColorTransform(ColorTransform(), true);
    }
    w.WriteU8(0);
}

// The body of a second-form definition (after the record header).
inline std::vector<uint8_t> ButtonForm2Body(uint32_t id, uint32_t menuFlags, const std::vector<ButtonPart>& parts,
                                            const std::vector<ButtonAction>& actions) {
    // The parts go into a writer of their own because the offset written ahead of them depends on
    // their size.
    BitWriter records;
    WriteParts(records, parts, true);
    std::vector<uint8_t> recordBytes = records.TakeBytes();
    BitWriter w;
    w.WriteU16(id);
    w.WriteU8(menuFlags);
    // Counts from the offset field itself, so its own two bytes are included: an empty part list
    // of one zero byte gives 3. Zero means there are no actions.
    w.WriteU16(actions.empty() ? 0 : uint32_t(2 + recordBytes.size()));
    w.WriteBytes(recordBytes);
    for (size_t i = 0; i < actions.size(); i++) {
        bool last = i + 1 == actions.size();
        // The size covers the four header bytes, so two action bytes give 6. The last record has
        // size 0 and runs to the end of the definition.
        w.WriteU16(last ? 0 : uint32_t(4 + actions[i].actions.size()));
        w.WriteU16(actions[i].conditions);
        w.WriteBytes(actions[i].actions);
    }
    return w.TakeBytes();
}

inline std::vector<uint8_t> ButtonForm1Body(uint32_t id, const std::vector<ButtonPart>& parts,
                                            const std::vector<uint8_t>& releaseActions) {
    BitWriter w;
    w.WriteU16(id);
    WriteParts(w, parts, false);
    // There is no size or condition word here; the actions are whatever follows the list's zero
    // byte.
    w.WriteBytes(releaseActions);
    return w.TakeBytes();
}

// Sound slots in order; an id of 0 leaves the slot empty.
inline std::vector<uint8_t> ButtonSoundsBody(uint32_t id, const std::vector<uint32_t>& slots) {
    BitWriter w;
    w.WriteU16(id);
    for (uint32_t sound : slots) {
        w.WriteU16(sound);
        // An empty slot is the two id bytes alone, so a reader has to look at each id to find the
        // next slot.
        if (sound != 0) w.WriteSoundStart(SoundStartParams());
    }
    return w.TakeBytes();
}

}  // namespace qvz::test

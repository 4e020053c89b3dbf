// The first-in-first-out ring of (action list, target timeline) entries that
// the interpreter drains. Entry i of the running counters lives in slot
// (i & mask); the pending entries are readCount .. writeCount - 1, and a
// cleared entry has no block and no target.
#pragma once

#include <cstdint>

#include "geom/block_array.h"

namespace qvz {

struct TimelineThread;

constexpr uint32_t ACTION_QUEUE_INITIAL = 32;
constexpr uint32_t ACTION_QUEUE_MAX = 4096;

// An action list: `length` bytes from `start`, never read past.
struct ActionBlock {
    const uint8_t* start = nullptr;
    int32_t length = 0;
};

struct ActionEntry {
    ActionBlock block;
    TimelineThread* target = nullptr;
};

struct ActionQueue {
    // The ring's size, a power of two; the slots hold that many entries from
    // the first append on (none before, or when the budget refused them).
    uint32_t capacity = ACTION_QUEUE_INITIAL;
    uint32_t mask = ACTION_QUEUE_INITIAL - 1;
    BlockArray<ActionEntry> slots;
    uint32_t writeCount = 0;
    uint32_t readCount = 0;

    uint32_t Pending() const { return writeCount - readCount; }
    // The slot used, or `capacity` when the entry was dropped (queue full
    // at its largest size, or no memory for the arrays).
    uint32_t Append(ActionBlock block, TimelineThread* target);
    // Takes the next pending entry that is not cleared; false when none.
    bool TakeNext(ActionEntry& entry);
    // Clears the pending entries of `target`; with keepLoadUnload those that
    // run its load or unload handlers stay.
    void CancelFor(const TimelineThread* target, bool keepLoadUnload);
    // Gives the slots back and starts over at the initial size.
    void Free();
};

}  // namespace qvz

// The action queue ring: growth by doubling up to its largest size, entries
// dropped beyond it, cancellation by target.
#include "core/action_queue.h"

#include "core/clip_events.h"
#include "core/timeline_thread.h"

namespace qvz {

// Queues action lists for later running and hands them back in the order they came. The two
// counters run on until Free and wrap as unsigned numbers; masking one gives its slot, and their
// difference stays the pending count even across the wrap. Cancelling blanks entries in place
// without moving the counters, and taking skips the blanks, so a cancelled entry still fills a
// slot until the reader passes it.
uint32_t ActionQueue::Append(ActionBlock block, TimelineThread* target) {
    // Resized slots are zeroed: every entry starts cleared.
    if (slots.Empty() && !slots.Resize(capacity)) return capacity;
    uint32_t pending = Pending();
    if (pending >= capacity && 2 * capacity <= ACTION_QUEUE_MAX) {
        uint32_t grownSize = 2 * capacity;
        BlockArray<ActionEntry> grown;
        if (grown.Resize(grownSize)) {
            // Entries keep their counter values but may change slots: when 32 grows to 64, entry
            // 40 moves from slot 8 to slot 40.
            for (uint32_t i = readCount; i != writeCount; i++) grown[i & (grownSize - 1)] = slots[i & mask];
            slots = std::move(grown);
            capacity = grownSize;
            mask = grownSize - 1;
        }
    }
    if (pending >= capacity) return capacity;
    uint32_t slot = writeCount & mask;
    slots[slot] = ActionEntry{block, target};
    writeCount++;
    return slot;
}

bool ActionQueue::TakeNext(ActionEntry& entry) {
    while (readCount != writeCount) {
        ActionEntry& slot = slots[readCount & mask];
        readCount++;
        if (!slot.target && !slot.block.start) continue;
        entry = slot;
        slot = ActionEntry();
        return true;
    }
    return false;
}

void ActionQueue::CancelFor(const TimelineThread* target, bool keepLoadUnload) {
    if (slots.Empty()) return;
    for (uint32_t i = readCount; i != writeCount; i++) {
        ActionEntry& slot = slots[i & mask];
        if (slot.target != target) continue;
        if (keepLoadUnload && target->events.IsHandlerFor(slot.block.start, EVENT_LOAD | EVENT_UNLOAD))
            continue;
        slot = ActionEntry();
    }
}

void ActionQueue::Free() {
    slots.Free();
    capacity = ACTION_QUEUE_INITIAL;
    mask = ACTION_QUEUE_INITIAL - 1;
    writeCount = readCount = 0;
}

}  // namespace qvz

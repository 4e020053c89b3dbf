// The action queue ring: growth by doubling up to its largest size, entries
// dropped beyond it, cancellation by target.
#include "core/action_queue.h"

#include "core/clip_events.h"
#include "core/timeline_thread.h"
#include "geom/pool.h"

namespace qvz {

// On success both arrays are set and every slot is cleared. On failure neither array survives, but
// the output pointers keep their old values, so the caller must not use them.
bool ActionQueue::Allocate(uint32_t size, ActionBlock*& newBlocks, TimelineThread**& newTargets) {
    newBlocks = static_cast<ActionBlock*>(AllocBlock(size * sizeof(ActionBlock)));
    newTargets = static_cast<TimelineThread**>(AllocBlock(size * sizeof(TimelineThread*)));
    if (newBlocks && newTargets) {
        for (uint32_t i = 0; i < size; i++) {
            newBlocks[i] = ActionBlock();
            newTargets[i] = nullptr;
        }
        return true;
    }
    FreeBlock(newBlocks);
    FreeBlock(newTargets);
    return false;
}

uint32_t ActionQueue::Append(ActionBlock block, TimelineThread* target) {
    // The arrays are created by the first Append, so a queue that is never used costs no memory.
    if (!blocks && !Allocate(capacity, blocks, targets)) {
        blocks = nullptr;
        targets = nullptr;
        return capacity;
    }
    uint32_t pending = Pending();
    // Doubling runs from 32 to 4096 and keeps the capacity a power of two, which the mask depends
    // on. If the larger arrays cannot be had, the old ring stays intact and the entry is dropped
    // below.
    if (pending >= capacity && 2 * capacity <= ACTION_QUEUE_MAX) {
        uint32_t grownSize = 2 * capacity;
        ActionBlock* grownBlocks;
        TimelineThread** grownTargets;
        if (Allocate(grownSize, grownBlocks, grownTargets)) {
            // Slots depend on the mask, so entries are placed anew: entry 40 moves from slot 8 of
            // 32 to slot 40 of 64. Comparing with != keeps the walk right when the counters wrap.
            for (uint32_t i = readCount; i != writeCount; i++) {
                grownBlocks[i & (grownSize - 1)] = blocks[i & mask];
                grownTargets[i & (grownSize - 1)] = targets[i & mask];
            }
            FreeBlock(blocks);
            FreeBlock(targets);
            blocks = grownBlocks;
            targets = grownTargets;
            capacity = grownSize;
            mask = grownSize - 1;
        }
    }
    if (pending >= capacity) return capacity;
    uint32_t slot = writeCount & mask;
    blocks[slot] = block;
    targets[slot] = target;
    writeCount++;
    return slot;
}

bool ActionQueue::TakeNext(ActionEntry& entry) {
    while (readCount != writeCount) {
        uint32_t slot = readCount & mask;
        readCount++;
        // A cancelled entry still counts in Pending() and occupies its slot until it is passed
        // over here.
        if (!targets[slot] && !blocks[slot].start) continue;
        entry.block = blocks[slot];
        entry.target = targets[slot];
        blocks[slot] = ActionBlock();
        targets[slot] = nullptr;
        return true;
    }
    return false;
}

void ActionQueue::CancelFor(const TimelineThread* target, bool keepLoadUnload) {
    if (!blocks) return;
    for (uint32_t i = readCount; i != writeCount; i++) {
        uint32_t slot = i & mask;
        if (targets[slot] != target) continue;
        // Reads the target's handlers, so target must not be null when keepLoadUnload is set.
        if (keepLoadUnload &&
            target->events.IsHandlerFor(blocks[slot].start, EVENT_LOAD | EVENT_UNLOAD))
            continue;
        blocks[slot] = ActionBlock();
        targets[slot] = nullptr;
    }
}

// Leaves an empty queue that can be used again: the next Append allocates at the initial size.
void ActionQueue::Free() {
    FreeBlock(blocks);
    FreeBlock(targets);
    blocks = nullptr;
    targets = nullptr;
    capacity = ACTION_QUEUE_INITIAL;
    mask = ACTION_QUEUE_INITIAL - 1;
    writeCount = readCount = 0;
}

}  // namespace qvz

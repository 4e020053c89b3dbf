// Clip event dispatch and the action queue: handler masks and terminators,
// blocks whose lengths overrun, per-frame limits, cancellation that keeps
// load and unload handlers, growth past 32 and the 4096 limit.
#include <gtest/gtest.h>

#include <cstring>

#include "core_fixture.h"

namespace qvz::test {
namespace {

// A thread on a display list, its handler block registered.
struct EventStage {
    DisplayList displayList;
    TimelineThread thread;
    // Kept as a member because RegisterBlock is given a raw pointer to these bytes, which have to
    // outlive the constructor.
    Bytes block;

    explicit EventStage(const Bytes& handlers) : block(handlers) {
        displayList.RegisterThread(&thread);
        thread.events.RegisterBlock(block.data(), int32_t(block.size()));
    }
    // Empties the queue, so a later call sees just what was queued since. It also checks that each
    // entry targets this thread.
    std::vector<std::string> Queued() {
        std::vector<std::string> lists;
        ActionEntry entry;
        while (displayList.actions.TakeNext(entry)) {
            EXPECT_EQ(entry.target, &thread);
            // Action lists are not zero-terminated text, so the string is built from the block's
            // length.
            lists.emplace_back(reinterpret_cast<const char*>(entry.block.start),
                               size_t(entry.block.length));
        }
        return lists;
    }
};

using Strings = std::vector<std::string>;

// Leaves out the closing zero, so a queued list compares equal to the plain literal.
Bytes Actions(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

TEST(ClipEvents, HandlersRunForEveryEventInTheirMask) {
    // The first handler's mask holds two events, so one mouse-down must queue both "md" and
    // "down", in block order.
    EventStage s(ClipActions({{EVENT_MOUSE_MOVE | EVENT_MOUSE_DOWN, Actions("md")},
                              {EVENT_MOUSE_UP, Actions("up")},
                              {EVENT_MOUSE_DOWN, Actions("down")}}));
    struct Case {
        uint32_t event;
        bool matched;
        Strings queued;
    } cases[] = {
        {EVENT_MOUSE_MOVE, true, {"md"}},
        {EVENT_MOUSE_DOWN, true, {"md", "down"}},
        {EVENT_MOUSE_UP, true, {"up"}},
        {EVENT_KEY_DOWN, false, {}},
        {EVENT_MOUSE_MOVE | EVENT_MOUSE_DOWN, false, {}},  // not a single event
        {0, false, {}},
        {0x200, false, {}},
    };
    for (const Case& c : cases) {
        // Names the failing event; Queued then empties the queue before the next case.
        SCOPED_TRACE(c.event);
        EXPECT_EQ(s.thread.events.DispatchEvent(c.event), c.matched);
        EXPECT_EQ(s.Queued(), c.queued);
    }
}

TEST(ClipEvents, WalksStopAtTheTerminatorAndAtTheBlockEnd) {
    Bytes terminated = ClipActions({{EVENT_KEY_UP, Actions("a")}});
    BitWriter more;  // a handler after the terminator never runs
    more.WriteU16(EVENT_KEY_UP);
    more.WriteU32(1);
    more.WriteU8('b');
    // The block now goes on past its zero mask word with a complete handler for the same event. A
    // walk that went by the block length alone would queue "b" as well.
    terminated.insert(terminated.end(), more.Bytes().begin(), more.Bytes().end());
    EXPECT_EQ(EventStage(terminated).thread.events.DispatchEvent(EVENT_KEY_UP), true);
    {
        EventStage s(terminated);
        s.thread.events.DispatchEvent(EVENT_KEY_UP);
        EXPECT_EQ(s.Queued(), Strings{"a"});
    }
    // A handler length past the block's end: the walk ends there.
    Bytes overrun =
        ClipActions({{EVENT_KEY_UP, Actions("a")}, {EVENT_KEY_UP, Actions("bb")}}, false);
    overrun.pop_back();
    EventStage s(overrun);
    EXPECT_TRUE(s.thread.events.DispatchEvent(EVENT_KEY_UP));
    EXPECT_EQ(s.Queued(), Strings{"a"});
    // A huge 32-bit length is refused the same way.
    Bytes huge = ClipActions({{EVENT_KEY_UP, Actions("a")}});
    // Bytes 0-1 are the zero word, 2-3 the union mask, 4-5 the handler's mask and 6-9 its length,
    // which becomes 0xFFFFFFFF. Added to an offset, or read as signed, such a length could pass a
    // careless bounds check.
    huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;
    EventStage h(huge);
    // The event counts as matched although no list is queued, so a true result alone does not mean
    // there is something to run.
    EXPECT_TRUE(h.thread.events.DispatchEvent(EVENT_KEY_UP));
    EXPECT_TRUE(h.Queued().empty());
}

TEST(ClipEvents, BlocksWithoutOwnerOrTooShortAreIgnored) {
    Bytes block = ClipActions({{EVENT_LOAD, Actions("x")}});
    // A list created on its own, outside any thread.
    ClipEventList orphan;
    orphan.RegisterBlock(block.data(), int32_t(block.size()));
    EXPECT_EQ(orphan.head, nullptr);
    // Three bytes cannot hold the zero word and the union mask, which take four.
    EventStage shortBlock(Bytes{0, 0, 1});
    EXPECT_EQ(shortBlock.thread.events.head, nullptr);
}

TEST(ClipEvents, PerFrameLimitsSwallowEventsUntilTheNextFrame) {
    EventStage s(ClipActions({{EVENT_MOUSE_MOVE, Actions("m")}}));
    // Entry 3 is the limit that applies to EVENT_MOUSE_MOVE.
    int32_t limit = CLIP_EVENT_LIMITS[3];
    // The queue is not emptied inside the loop, so the count below shows how many of the limit + 5
    // dispatches got through.
    for (int32_t i = 0; i < limit + 5; i++) s.thread.events.DispatchEvent(EVENT_MOUSE_MOVE);
    EXPECT_EQ(int32_t(s.Queued().size()), limit);
    // Starts the counts afresh although the block has no handler for this event.
    s.thread.events.DispatchEvent(EVENT_ENTER_FRAME);
    EXPECT_TRUE(s.thread.events.DispatchEvent(EVENT_MOUSE_MOVE));
    EXPECT_EQ(s.Queued().size(), 1u);
}

TEST(ClipEvents, DispatchToAllRunsTheQueueOnceWhenAnyMatched) {
    RecordingHooks hooks;
    EventStage s(ClipActions({{EVENT_KEY_DOWN, Actions("k")}}));
    s.displayList.hooks = &hooks;
    // A second thread without handlers: one matching thread is enough for the result to be true,
    // and the queue runs once per dispatch, not once per thread.
    TimelineThread other;
    s.displayList.RegisterThread(&other);
    EXPECT_FALSE(DispatchToAll(s.displayList, EVENT_KEY_UP, true));
    EXPECT_EQ(hooks.queueRuns, 0);
    EXPECT_TRUE(DispatchToAll(s.displayList, EVENT_KEY_DOWN, true));
    EXPECT_EQ(hooks.queueRuns, 1);
    // The last argument decides whether the queue is run after a match.
    EXPECT_TRUE(DispatchToAll(s.displayList, EVENT_KEY_DOWN, false));
    EXPECT_EQ(hooks.queueRuns, 1);
    // The recording hook just counts runs and takes nothing from the queue, so the lists of both
    // matches are still there.
    EXPECT_EQ(s.Queued().size(), 2u);
    // The local thread is destroyed before s, so it has to leave the display list first or a
    // dangling pointer would stay behind.
    s.displayList.UnregisterThread(&other);
}

TEST(ActionQueue, CancelKeepsLoadAndUnloadHandlers) {
    EventStage s(ClipActions({{EVENT_LOAD, Actions("load")},
                              {EVENT_UNLOAD, Actions("unload")},
                              {EVENT_MOUSE_UP, Actions("up")}}));
    TimelineThread other;
    ActionQueue& q = s.displayList.actions;
    const uint8_t frame[] = {'f'};
    // Plain entries, not queued by an event, one for each thread.
    q.Append(ActionBlock{frame, 1}, &s.thread);
    q.Append(ActionBlock{frame, 1}, &other);
    for (uint32_t e : {EVENT_LOAD, EVENT_MOUSE_UP, EVENT_UNLOAD}) s.thread.events.DispatchEvent(e);
    // With true, the thread loses its plain entry and "up" but keeps "load" and "unload". The
    // other thread's entry is not touched, and the remaining order is the order of queuing.
    q.CancelFor(&s.thread, true);
    ActionEntry entry;
    Strings kept;
    while (q.TakeNext(entry))
        kept.emplace_back(reinterpret_cast<const char*>(entry.block.start),
                          size_t(entry.block.length));
    EXPECT_EQ(kept, (Strings{"f", "load", "unload"}));  // "f" is the other thread's
    q.Append(ActionBlock{frame, 1}, &s.thread);
    // Begins a new frame for the per-frame counts, so the load below is not held back by the
    // earlier one. Otherwise the empty queue at the end could come from the limit and not from the
    // cancel.
    s.thread.events.DispatchEvent(EVENT_ENTER_FRAME);
    s.thread.events.DispatchEvent(EVENT_LOAD);
    // With false, the load handler is cancelled too.
    q.CancelFor(&s.thread, false);
    EXPECT_FALSE(q.TakeNext(entry));
}

TEST(ActionQueue, GrowsByDoublingUpToItsLimit) {
    ActionQueue q;
    TimelineThread target;
    const uint8_t list[] = {0};
    // Append returns the slot it used, so the first 32 entries get 0 to 31 without growth.
    for (uint32_t i = 0; i < 32; i++) EXPECT_EQ(q.Append(ActionBlock{list, 1}, &target), i);
    EXPECT_EQ(q.capacity, 32u);
    // The 33rd entry doubles the arrays from 32 to 64 and takes the next slot, 32.
    EXPECT_EQ(q.Append(ActionBlock{list, 1}, &target), 32u);
    EXPECT_EQ(q.capacity, 64u);
    while (q.Pending() < ACTION_QUEUE_MAX) q.Append(ActionBlock{list, 1}, &target);
    EXPECT_EQ(q.capacity, ACTION_QUEUE_MAX);
    // ACTION_QUEUE_MAX is one past the largest slot, so as a return value it can stand for a
    // dropped entry.
    EXPECT_EQ(q.Append(ActionBlock{list, 1}, &target), ACTION_QUEUE_MAX);  // dropped
    EXPECT_EQ(q.Pending(), ACTION_QUEUE_MAX);
    // Entries keep their order across growth and wrap-around.
    ActionEntry entry;
    // Taking 100 entries from the full queue frees the slots at the front, and the 100 new ones
    // wrap round into them. A result below the capacity means the entry was accepted.
    for (int i = 0; i < 100; i++) q.TakeNext(entry);
    for (int i = 0; i < 100; i++) EXPECT_LT(q.Append(ActionBlock{list, 1}, &target), q.capacity);
    uint32_t taken = 0;
    while (q.TakeNext(entry)) taken++;
    EXPECT_EQ(taken, ACTION_QUEUE_MAX);
}

TEST(ActionQueue, MissingArraysReportTheEntryDropped) {
    ActionQueue q;
    // Claims full capacity while no array exists, so Append has to allocate at that size.
    q.capacity = ACTION_QUEUE_MAX;  // arrays too large for the budget below
    q.mask = ACTION_QUEUE_MAX - 1;
    size_t budget = MemoryBudget();
    // With the budget equal to what is already in use, the next allocation is refused.
    SetMemoryBudget(PlatformBytesInUse());
    TimelineThread target;
    const uint8_t list[] = {0};
    EXPECT_EQ(q.Append(ActionBlock{list, 1}, &target), ACTION_QUEUE_MAX);
    // The budget is shared by the whole process, so it is put back before later tests allocate.
    SetMemoryBudget(budget);
    EXPECT_EQ(q.Pending(), 0u);
}

}  // namespace
}  // namespace qvz::test

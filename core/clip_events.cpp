// Registration and dispatch of clip event handlers. Handler records are a
// 16-bit mask (0 ends the list), a 32-bit length and that many action bytes;
// a length that runs past the block's end ends the walk.
#include "core/clip_events.h"

#include "core/display_list.h"
#include "core/stage_hooks.h"
#include "format/tag_reader.h"
#include "core/timeline_thread.h"

namespace qvz {

const int32_t CLIP_EVENT_LIMITS[CLIP_EVENT_KINDS] = {
    16,    // load
    16,    // enter frame
    16,    // unload
    256,   // mouse move
    64,    // mouse down
    64,    // mouse up
    256,   // key down
    256,   // key up
    4096,  // data: one per frame received
};

namespace {

// Index of a single event bit, or -1 when `event` is not exactly one bit.
int EventIndex(uint32_t event) {
    for (int i = 0; i < CLIP_EVENT_KINDS; i++)
        if (event == (1u << i)) return i;
    return -1;
}

// One handler record read from a registration, bounded by its block.
struct HandlerCursor {
    const ClipEventRegistration& registration;
    const uint8_t* at;

    explicit HandlerCursor(const ClipEventRegistration& r) : registration(r), at(r.firstHandler) {}

    // Reads the next handler; false at the terminator or the block's end.
    bool Next(uint32_t& mask, const uint8_t*& actions, int32_t& length) {
        if (!at) return false;
        int64_t left = registration.blockEnd - at;
        if (left < 6) return false;
        TagReader reader;
        reader.Attach(at, 6);
        mask = reader.ReadU16();
        uint32_t declared = reader.ReadU32();
        if (mask == 0 || declared > uint64_t(left - 6)) return false;
        actions = at + 6;
        length = int32_t(declared);
        at = actions + declared;
        return true;
    }
};

}  // namespace

void ClipEventList::RegisterBlock(const uint8_t* block, int32_t length) {
    if (!owner || !block || length <= 0) return;
    TagReader reader;
    reader.Attach(block, length);
    // Leading records end with a record of code 0 (in practice a zero word).
    int32_t code;
    while ((code = reader.ReadRecordHeader(length)) > 0) reader.position = reader.recordEnd;
    if (code != 0) return;
    reader.position = reader.recordEnd;
    reader.recordEnd = length;
    uint32_t unionMask = reader.ReadU16();
    if (reader.overrun) return;
    embedded =
        ClipEventRegistration{block, block + reader.position, block + length, unionMask, nullptr};
    head = tail = &embedded;
}

void ClipEventList::Clear() {
    embedded = ClipEventRegistration();
    head = tail = nullptr;
}

bool ClipEventList::DispatchEvent(uint32_t event) {
    if (event == EVENT_ENTER_FRAME)
        for (int32_t& counter : counters) counter = 0;
    int index = EventIndex(event);
    if (index < 0 || !owner) return false;
    if (counters[index] >= CLIP_EVENT_LIMITS[index]) return false;
    counters[index]++;
    bool matched = false;
    for (ClipEventRegistration* r = head; r; r = r->next) {
        if (!(r->unionMask & event)) continue;
        matched = true;
        if (!owner->displayList) continue;
        HandlerCursor cursor(*r);
        uint32_t mask;
        const uint8_t* actions;
        int32_t length;
        while (cursor.Next(mask, actions, length))
            if (mask & event)
                owner->displayList->actions.Append(ActionBlock{actions, length}, owner);
    }
    return matched;
}

bool ClipEventList::IsHandlerFor(const uint8_t* actions, uint32_t events) const {
    if (!actions) return false;
    for (const ClipEventRegistration* r = head; r; r = r->next) {
        HandlerCursor cursor(*r);
        uint32_t mask;
        const uint8_t* handler;
        int32_t length;
        while (cursor.Next(mask, handler, length))
            if (handler == actions && (mask & events)) return true;
    }
    return false;
}

bool DispatchToAll(DisplayList& displayList, uint32_t event, bool runAfter) {
    bool any = false;
    for (TimelineThread* thread = displayList.threads; thread; thread = thread->nextThread)
        any |= thread->events.DispatchEvent(event);
    if (runAfter && any) displayList.Hooks().RunQueueAfterEvent();
    return any;
}

}  // namespace qvz

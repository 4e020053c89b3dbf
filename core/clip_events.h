// Clip event bits and the handler blocks of clips placed with clip actions.
// A registration keeps the end of its block, and every walk of its handler
// records stays inside [first handler, block end).
#pragma once

#include <cstdint>

namespace qvz {

struct DisplayList;
struct TimelineThread;

enum ClipEvent : uint32_t {
    EVENT_LOAD = 0x001,
    EVENT_ENTER_FRAME = 0x002,
    EVENT_UNLOAD = 0x004,
    EVENT_MOUSE_MOVE = 0x008,
    EVENT_MOUSE_DOWN = 0x010,
    EVENT_MOUSE_UP = 0x020,
    EVENT_KEY_DOWN = 0x040,
    EVENT_KEY_UP = 0x080,
    EVENT_DATA = 0x100,
};

constexpr int CLIP_EVENT_KINDS = 9;

// How often each event kind may reach one clip between two enter-frame
// events; later ones are swallowed.
extern const int32_t CLIP_EVENT_LIMITS[CLIP_EVENT_KINDS];

struct ClipEventRegistration {
    const uint8_t* blockStart = nullptr;
    const uint8_t* firstHandler = nullptr;
    const uint8_t* blockEnd = nullptr;
    uint32_t unionMask = 0;
    ClipEventRegistration* next = nullptr;
};

struct ClipEventList {
    ClipEventRegistration* head = nullptr;
    ClipEventRegistration* tail = nullptr;
    TimelineThread* owner = nullptr;
    // A clip carries at most one block: this is its registration.
    ClipEventRegistration embedded;
    int32_t counters[CLIP_EVENT_KINDS] = {};

    // Registers the clip-actions block [block, block + length); ignored
    // without an owner.
    void RegisterBlock(const uint8_t* block, int32_t length);
    void Clear();
    // Queues the handlers of `event` on the owner's display list; true when
    // a registered block's union mask holds the event.
    bool DispatchEvent(uint32_t event);
    // Whether `actions` is the action list of a handler whose mask meets
    // `events`.
    bool IsHandlerFor(const uint8_t* actions, uint32_t events) const;
};

// Dispatches `event` to every registered thread of the display list, newest
// first; with runAfter the queue runs when any handler matched.
bool DispatchToAll(DisplayList& displayList, uint32_t event, bool runAfter);

}  // namespace qvz

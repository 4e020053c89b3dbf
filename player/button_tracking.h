// The state machine of the one button the player tracks under the mouse,
// and the visual states of button instances. Invariant: the tracker's
// current button is null exactly when its state is idle (1), its pointers
// are cleared when their instances go, and each button instance's children
// are the records shown in its own visual state.
#pragma once

#include <cstdint>

#include "core/button_records.h"
#include "core/display_list.h"

namespace qvz {

// The button being tracked under the mouse, remembered so that a rebuild
// that places the same button again keeps its state.
struct TrackedButton {
    DisplayObject* parent = nullptr;
    CharacterEntry* character = nullptr;
    int32_t depth = 0;
    uint32_t ratio = 0;
};

struct ButtonTracker {
    DisplayObject* current = nullptr;
    uint32_t state = BUTTON_IDLE;
    TrackedButton tracked;
    // The button a tracking step is about to enter: leaving the current one
    // can remove it (it may be nested in the current one's visual state).
    DisplayObject* entering = nullptr;

    // A new button placed where the tracked one was becomes the current
    // one; true when it did.
    bool TakeOver(DisplayObject& button);
    // What the display list reports: an instance released, one taken off
    // with unload events, one a rebuild kept in place of a fresh one.
    void InstanceGone(const DisplayObject& gone);
    void InstanceUnloading(const DisplayObject& leaving);
    void InstanceReplaced(const DisplayObject& fresh, DisplayObject& kept);
};

// Moves the tracked button towards `obj` (a button under the pointer, or
// null) with the mouse pressed or not; true when anything changed.
bool Track(DisplayList& list, ButtonTracker& tracker, DisplayObject* obj, bool pressed);
void ApplyTransition(DisplayList& list, ButtonTracker& tracker, DisplayObject& button, int transition);
// Removes the children of records no longer shown and places those newly
// shown; nothing when `button` is no button or already in that state.
void SetVisualState(DisplayList& list, DisplayObject& button, uint32_t state);
// Queues the actions of the transition with the button's timeline and
// starts its sound.
void RunTransition(DisplayList& list, DisplayObject& button, int transition);
// A new button instance: it takes over the tracked state when it replaces
// the tracked button, and with showsState shows its first state (or the
// tracked one).
void ButtonPlaced(DisplayList& list, ButtonTracker& tracker, DisplayObject& button, bool showsState);
// Queues the first action record of each second-form button (in `buttons`
// order) whose key number is `key`; true when any was queued.
bool RunKeyConditions(DisplayList& list, DisplayObject* const* buttons, int32_t count, uint32_t key);

}  // namespace qvz

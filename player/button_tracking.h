// The state machine of the one button the player tracks under the mouse,
// and the visual states of button instances. Invariant: the display list's
// currentButton is null exactly when its buttonState is idle (1), and each
// button instance's children are the records shown in its own visual state.
#pragma once

#include <cstdint>

#include "core/display_list.h"

namespace qvz {

// Moves the tracked button towards `obj` (a button under the pointer, or
// null) with the mouse pressed or not; true when anything changed.
bool Track(DisplayList& list, DisplayObject* obj, bool pressed);
void ApplyTransition(DisplayList& list, DisplayObject& button, int transition);
// Removes the children of records no longer shown and places those newly
// shown; nothing when `button` is no button or already in that state.
void SetVisualState(DisplayList& list, DisplayObject& button, uint32_t state);
// Queues the actions of the transition with the button's timeline and
// starts its sound.
void RunTransition(DisplayList& list, DisplayObject& button, int transition);
// A new button instance shows its first state, or continues in the tracked
// state when it replaces the tracked button.
void ShowFirstState(DisplayList& list, DisplayObject& button, bool tracked);
// Queues the first action record of each second-form button (in `buttons`
// order) whose key number is `key`; true when any was queued.
bool RunKeyConditions(DisplayList& list, DisplayObject* const* buttons, int32_t count, uint32_t key);

}  // namespace qvz

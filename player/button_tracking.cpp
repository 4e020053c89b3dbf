// Button tracking: Track chooses a transition from the tracked state and the
// button under the pointer; ApplyTransition stores the new state and shows
// it; RunTransition queues the button's actions and starts its sound.
#include "player/button_tracking.h"

#include "core/movie_root.h"
#include "core/stage_hooks.h"

namespace qvz {

namespace {

// Moves one tracked button through its mouse states and turns each change into display list edits,
// queued actions and sounds. Track picks a transition from the state and the pointer;
// ApplyTransition stores the new state, lets SetVisualState swap the shown records and then has
// RunTransition queue actions and start the sound. The tracker holds both a pointer to the
// instance and a description of its place, so ButtonPlaced can resume tracking on a new instance
// put there. The Instance methods clear or redirect those pointers as instances go.
bool IsMenuButton(const DisplayObject& button) {
    return button.character && button.character->button.flags != 0;
}

void QueueActions(DisplayList& list, const ActionBlock& block, DisplayObject& button) {
    if (block.start && block.length > 0 && button.thread) list.actions.Append(block, button.thread);
}

void StartSlotSound(DisplayList& list, DisplayObject& button, int transition) {
    TagReader slot;
    if (!button.thread || !OpenSoundSlot(*button.character, SoundSlotOf(transition), slot)) return;
    // The hook reads the id again, then the start parameters after it.
    TagReader peek = slot;
    if (peek.ReadU16() == 0) return;
    list.Hooks().StartSoundRecord(*button.thread, slot);
}

}  // namespace

bool ButtonTracker::TakeOver(DisplayObject& button) {
    // A null character means that nothing is remembered. Otherwise all four values have to agree,
    // so a different character at the same depth does not inherit the state.
    bool same = tracked.character && tracked.depth == button.depth && tracked.parent == button.parent &&
                tracked.character == button.character && tracked.ratio == button.ratio;
    if (same) current = &button;
    return same;
}

void ButtonTracker::InstanceGone(const DisplayObject& gone) {
    // Only the pointer is cleared here. The description stays, so a button placed in the same spot
    // before the next Track call can still take over.
    if (current == &gone) current = nullptr;
    // The description holds the parent's address, which must not be compared once that parent is
    // gone.
    if (tracked.parent == &gone) tracked = TrackedButton();
    if (entering == &gone) entering = nullptr;
}

void ButtonTracker::InstanceUnloading(const DisplayObject& leaving) {
    if (current == &leaving) current = nullptr;
}

void ButtonTracker::InstanceReplaced(const DisplayObject& fresh, DisplayObject& kept) {
    // The fresh instance may have become current through TakeOver when it was placed, so tracking
    // moves to the one that stays.
    if (current == &fresh) current = &kept;
}

bool Track(DisplayList& list, ButtonTracker& tracker, DisplayObject* obj, bool pressed) {
    // Leaving one button and entering another take two passes of one call.
    for (int pass = 0; pass < 2; pass++) {
        // The instance may have gone since the last call. Resetting here restores the rule that no
        // current button means idle, and drops a description that no new button claimed.
        if (!tracker.current) {
            tracker.state = BUTTON_IDLE;
            tracker.tracked = TrackedButton();
        }
        DisplayObject* current = tracker.current;
        bool other = obj != current;
        DisplayObject* target = current;
        int transition = -1;
        switch (tracker.state) {
            case BUTTON_IDLE:
                // With the mouse already pressed only a menu button can be entered, so dragging
                // onto any other button does nothing.
                if (obj && (!pressed || IsMenuButton(*obj))) {
                    target = obj;
                    transition = pressed ? T_MENU_ENTER : T_ENTER;
                }
                break;
            case BUTTON_OVER:
                if (other || pressed) transition = other ? T_LEAVE : T_PRESS;
                break;
            case BUTTON_DOWN:
                if (other)
                    transition = IsMenuButton(*current) ? T_MENU_EXIT : T_PRESSED_EXIT;
                else if (!pressed)
                    transition = T_RELEASE_INSIDE;
                break;
            case BUTTON_DOWN_OUTSIDE:
                // Nothing happens while the pointer stays away with the mouse held. Back on the
                // button the choice is T_PRESSED_RETURN even if the mouse is up by then.
                if (!(other && pressed)) transition = other ? T_RELEASE_OUTSIDE : T_PRESSED_RETURN;
                break;
            default:
                break;
        }
        // In the second pass the first has already changed something, so finding nothing more to
        // do still returns true.
        if (transition < 0 || !target) return pass > 0;
        tracker.entering = obj;
        ApplyTransition(list, tracker, *target, transition);
        // Read back from the tracker because the transition may have released this instance, in
        // which case InstanceGone has set it to null.
        obj = tracker.entering;
        tracker.entering = nullptr;
        // A second pass runs only when no button is current and another waits: moving from A to B
        // unpressed gives T_LEAVE on A, then T_ENTER on B.
        if (tracker.current || !obj) return true;
    }
    return true;
}

void ApplyTransition(DisplayList& list, ButtonTracker& tracker, DisplayObject& button, int transition) {
    uint32_t state = StateAfter(transition);
    tracker.state = state;
    SetVisualState(list, button, state);
    RunTransition(list, button, transition);
    if (state == BUTTON_IDLE) {
        tracker.current = nullptr;
        tracker.tracked = TrackedButton();
    } else {
        tracker.current = &button;
        tracker.tracked = TrackedButton{button.parent, button.character, button.depth, button.ratio};
    }
}

void SetVisualState(DisplayList& list, DisplayObject& button, uint32_t state) {
    if (!button.ShowsKind(KIND_BUTTON) || button.buttonState == state) return;
    uint32_t oldShown = ShownFlagsOf(button.buttonState);
    uint32_t newShown = ShownFlagsOf(state);
    ButtonRecord record;
    // Removal comes before placing, since a record of the new state may use the same layer, and so
    // the same depth, as one of the old state.
    for (ButtonRecordReader records(*button.character); records.Next(record);)
        if ((record.flags & oldShown) && !(record.flags & newShown))
            list.RemoveAtDepth(&button, button.depth + record.layer);
    MovieRoot* movie = button.character->owner;
    for (ButtonRecordReader records(*button.character); movie && records.Next(record);) {
        // A record shown in both states is left alone, so its child instance carries on instead of
        // starting again.
        if (!(record.flags & newShown) || (record.flags & oldShown)) continue;
        CharacterEntry* character = movie->dictionary.Find(record.characterId);
        if (!character) continue;
        PlaceRequest request;
        request.flags = PLACE_CHARACTER | PLACE_MATRIX | PLACE_COLOR_TRANSFORM;
        request.character = character;
        // The same sum as in the removal above, which is how a record's child is found again: a
        // button at depth 10 with layer 3 gives 13.
        request.depth = button.depth + record.layer;
        request.matrix = record.matrix;
        request.colorTransform = record.colorTransform;
        list.Place(&button, request);
    }
    button.buttonState = uint8_t(state);
    button.dirty = 1;
}

void RunTransition(DisplayList& list, DisplayObject& button, int transition) {
    if (!button.ShowsKind(KIND_BUTTON)) return;
    const CharacterEntry& character = *button.character;
    if (IsSecondFormButton(character)) {
        ButtonActionRecord record;
        // Each condition bit stands for one transition: number 3 tests 1u << 3 = 8. Every matching
        // record is queued, in record order.
        for (ButtonActionReader actions(character); actions.Next(record);)
            if (record.conditions & (1u << transition)) QueueActions(list, record.actions, button);
    } else if (transition == T_RELEASE_INSIDE) {
        // A first-form button has a single action block, and it runs only on this transition.
        QueueActions(list, FirstFormActions(character), button);
    }
    StartSlotSound(list, button, transition);
}

void ButtonPlaced(DisplayList& list, ButtonTracker& tracker, DisplayObject& button, bool showsState) {
    bool tracked = tracker.TakeOver(button);
    if (showsState) SetVisualState(list, button, tracked ? tracker.state : BUTTON_IDLE);
}

bool RunKeyConditions(DisplayList& list, DisplayObject* const* buttons, int32_t count, uint32_t key) {
    if (key == 0) return false;
    bool queued = false;
    for (int32_t i = 0; i < count; i++) {
        DisplayObject& button = *buttons[i];
        if (!button.ShowsKind(KIND_BUTTON) || !IsSecondFormButton(*button.character)) continue;
        ButtonActionRecord record;
        for (ButtonActionReader actions(*button.character); actions.Next(record);) {
            if (record.KeyNumber() != key) continue;
            QueueActions(list, record.actions, button);
            queued = true;
            // One record per button is enough; the buttons after it still get their turn.
            break;
        }
    }
    return queued;
}

}  // namespace qvz

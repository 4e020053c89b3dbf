// The player's input state: the pointer and keys, the button tracked under
// the pointer, the keyboard and text focus with the focus frame, and the
// drag a script started. Invariant: no instance pointer here outlives its
// instance, since the display list reports every instance it releases
// (InstanceGone); a drag names a live clip or none, since the player ends it
// when the clip's timeline leaves the stage or a script removes the clip.
#pragma once

#include <cstdint>

#include "geom/types.h"
#include "player/button_tracking.h"

namespace qvz {

struct DisplayObject;
struct TimelineThread;

// A clip a script drags: the player moves its instance with the pointer.
struct DragState {
    TimelineThread* clip = nullptr;  // none: no drag
    bool lockCenter = false;         // the instance's origin sits under the pointer
    bool constrained = false;
    Rect constraint;  // twips in the parent's space, when constrained
    // The instance the last move followed; a change means a drag began.
    DisplayObject* instance = nullptr;
    Point grip;  // the pointer at the drag's last move, view pixels

    void Start(TimelineThread* dragged, bool lockToCenter, const Rect* bounds) {
        clip = dragged;
        lockCenter = lockToCenter;
        constrained = bounds != nullptr;
        constraint = bounds ? *bounds : Rect{};
    }
    void End() {
        clip = nullptr;
        instance = nullptr;
    }
    // The clip's timeline goes: a drag of it ends.
    void ClipGone(const TimelineThread& gone) {
        if (clip == &gone) clip = nullptr;
    }
};

struct InputState {
    // Positions are view pixels.
    Point mousePosition;
    int32_t mouseButtonState = -1;  // -1 not over the view, 0 up, 1 down
    int cursorHint = 0;             // 0, or 1 over a link and 2 over a field
    bool cursorHidden = false;
    bool contextMenuUp = false;
    bool panning = false;
    Point panPoint;
    uint32_t keyFlags = 0;
    int32_t lastKeyCode = 0;
    int32_t lastKeyCharacter = 0;

    ButtonTracker buttons;
    DisplayObject* keyboardFocus = nullptr;
    DisplayObject* lastFocus = nullptr;  // restored by Tab when nothing has the focus
    Rect focusBounds;                    // of keyboardFocus, device sub-pixels
    Rect lastFocusBounds;                // of lastFocus
    // The keyboard-focus frame in sub-pixels (empty when hidden), drawn
    // while showFocus is set.
    Rect focusRect;
    bool showFocus = true;
    DisplayObject* textFocus = nullptr;
    DragState drag;

    // Clears every pointer to an instance that is released.
    void InstanceGone(const DisplayObject& gone) {
        buttons.InstanceGone(gone);
        if (textFocus == &gone) textFocus = nullptr;
        if (keyboardFocus == &gone) keyboardFocus = nullptr;
        if (lastFocus == &gone) lastFocus = nullptr;
        if (drag.instance == &gone) drag.instance = nullptr;
    }
};

}  // namespace qvz

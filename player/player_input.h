// The player's input: the pointer and keys, the button tracked under the
// pointer, the keyboard and text focus with the focus frame, the drag a
// script started and the panning of a zoomed view; mouse and key events,
// Tab and arrow focus moves and drag moves act on it (player_input.cpp,
// player_focus.cpp). Invariant: no instance pointer here outlives its
// instance, since the display list reports every instance it releases
// (InstanceGone); a drag names a live clip or none, since the player ends it
// when the clip's timeline leaves the stage or a script removes the clip.
#pragma once

#include <cstdint>

#include "geom/types.h"
#include "platform/cursor.h"
#include "player/button_tracking.h"
#include "player/field_input.h"
#include "player/key_states.h"

namespace qvz {

struct DisplayObject;
struct Player;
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

class PlayerInput {
public:
    explicit PlayerInput(Player& player) : player_(player) {}
    PlayerInput(const PlayerInput&) = delete;
    PlayerInput& operator=(const PlayerInput&) = delete;

    // Positions are view pixels.
    Point mousePosition;
    int32_t mouseButtonState = -1;  // -1 not over the view, 0 up, 1 down
    int cursorHint = 0;             // 0, or 1 over a link and 2 over a field
    bool cursorHidden = false;
    bool contextMenuUp = false;
    bool panning = false;
    Point panPoint;
    uint32_t keyFlags = 0;
    // Every key's state and the last key event, as scripts read them.
    KeyStates keys;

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

    CursorTarget* cursor = nullptr;
    // Edit text fields as focus and key targets; null: buttons only.
    FieldInput* fields = nullptr;

    // Mouse input does nothing before the level-0 movie has shown its first
    // frame.
    void MouseMove(Point pixels, bool pressed);
    void MouseDown(Point pixels);
    void MouseUp(Point pixels);
    void MouseGone(bool wasOver);
    bool TrackAt(Point pixels, bool pressed, bool redraw);
    // Key numbers 1..19 or character codes; modifiers bit 0 Shift, bit 1 Control.
    bool KeyPressed(uint32_t key, uint32_t modifiers);
    // A key went down or up: the code and character scripts read, and the
    // clip key events.
    void KeyDown(int32_t code, int32_t character);
    void KeyUp(int32_t code, int32_t character);
    void UpdateCursor();
    // The topmost visible button whose hit area holds the point, or null.
    DisplayObject* ButtonAt(Point pixels);
    // The drag scripts start and end; MoveDrag moves the dragged instance
    // with the pointer.
    void StartDrag(TimelineThread* clip, bool lockCenter, const Rect* constraint);
    void EndDrag();
    void MoveDrag();

    bool HandleFocusKey(uint32_t key, uint32_t modifiers);
    void SetFocus(DisplayObject* target);
    void FocusNext(bool backwards);
    void FocusDirection(int direction);
    void PressFocused();
    // A script hid `top`: the keyboard focus and the text focus inside it go.
    void FocusHidden(DisplayObject& top);

    // What the display list reports: a new button shows its first state; an
    // instance that goes takes every pointer to it along (a keyboard focus
    // its frame too).
    void ButtonPlaced(DisplayObject& button, bool showsState);
    void InstanceGone(DisplayObject& gone);
    void InstanceUnloading(DisplayObject& leaving);
    void InstanceReplaced(DisplayObject& fresh, DisplayObject& kept);

private:
    void AfterInput(bool changed, bool redraw);
    void Pan(Point pixels);
    DisplayObject* DragInstance() const;
    void RecomputeDropTarget(DisplayObject& dragged);

    Player& player_;
};

}  // namespace qvz

// The player's mouse and key entry points: clip mouse and key events, button
// tracking under the pointer, button key conditions, dragging a clip,
// panning a zoomed view and the cursor. Mouse input does nothing before the
// level-0 movie has shown its first frame.
#include "player/player_input.h"

#include <algorithm>
#include <vector>

#include "player/button_hit_test.h"
#include "player/button_tracking.h"
#include "core/clip_events.h"
#include "player/player.h"
#include "player/player_clip_host.h"
#include "geom/matrix.h"
#include "geom/rect.h"
#include "player/player_fields.h"
#include "script/targets.h"

namespace qvz {

namespace {

// The lower bound is INT32_MIN + 1, so a clamped value can be negated without overflow:
// -3000000000 becomes -2147483647.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX)); }

// A zero determinant means the matrix has no inverse. The products are taken in 64 bits, as two
// 32-bit entries can overflow 32 bits.
bool IsSingular(const Matrix& m) { return int64_t(m.a) * m.d - int64_t(m.b) * m.c == 0; }

}  // namespace

void PlayerInput::ButtonPlaced(DisplayObject& button, bool showsState) {
    qvz::ButtonPlaced(player_.stage, buttons, button, showsState);
}

void PlayerInput::InstanceGone(DisplayObject& gone) {
    buttons.InstanceGone(gone);
    if (textFocus == &gone) textFocus = nullptr;
    if (keyboardFocus == &gone) {
        keyboardFocus = nullptr;
        // Both areas must be invalidated while they are still known: the instance's last drawn
        // bounds and the frame, which is emptied just below.
        player_.display.InvalidateRect(gone.drawnBounds);
        player_.display.InvalidateRect(focusRect);
        RectSetEmpty(focusRect);
    }
    if (lastFocus == &gone) lastFocus = nullptr;
    // The clip stays in the drag. If it has an instance at a later MoveDrag, that one differs from
    // null and is gripped afresh.
    if (drag.instance == &gone) drag.instance = nullptr;
}

void PlayerInput::InstanceUnloading(DisplayObject& leaving) { buttons.InstanceUnloading(leaving); }

void PlayerInput::InstanceReplaced(DisplayObject& fresh, DisplayObject& kept) {
    buttons.InstanceReplaced(fresh, kept);
}

DisplayObject* PlayerInput::ButtonAt(Point pixels) {
    return ButtonAtDevice(player_.display.Context(), player_.display.view.PixelsToDevice(pixels));
}

// After a tracking change: the focus frame goes, the queued actions run and
// a redraw is asked for when wanted.
void PlayerInput::AfterInput(bool changed, bool redraw) {
    if (!changed) return;
    player_.display.InvalidateRect(focusRect);
    RectSetEmpty(focusRect);
    // The queued actions run before unloaded instances are purged, the order KeyPressed and
    // MouseGone keep too.
    player_.RunQueuedActions();
    player_.stage.PurgeUnloaded();
    if (redraw) player_.display.RequestRedraw();
    UpdateCursor();
}

bool PlayerInput::TrackAt(Point pixels, bool pressed, bool redraw) {
    DisplayObject* obj = ButtonAt(pixels);
    // A button under the pointer takes it before any field there.
    cursorHint = obj ? 0 : FieldCursorHint(player_, pixels);
    // A null obj stands for a pointer over no button, which lets the tracker leave the one it had.
    bool changed = Track(player_.stage, buttons, obj, pressed);
    AfterInput(changed, redraw);
    // The device rectangle is in sub-pixels, so the pointer is converted before the test. Outside
    // it the state is -1 even while the button is held.
    if (RectContainsPoint(player_.display.view.deviceRect, player_.display.view.PixelsToDevice(pixels))) {
        mouseButtonState = pressed ? 1 : 0;
        mousePosition = pixels;
    } else {
        mouseButtonState = -1;
    }
    return changed;
}

void PlayerInput::MouseMove(Point pixels, bool pressed) {
    if (!player_.scriptsEnabled || player_.printDialogOpen) return;
    mousePosition = pixels;
    // Clip handlers come first, and the tick follows at once when the dispatch reports true, so
    // dragging and tracking below work on the stage as the handlers left it.
    if (DispatchToAll(player_.stage, EVENT_MOUSE_MOVE, true)) player_.Tick(true);
    // The dragged instance moves before the hit test, so tracking sees it at its new place.
    MoveDrag();
    // While the view is panned, neither buttons nor fields hear of the movement.
    if (panning) {
        Pan(pixels);
    } else {
        TrackAt(pixels, pressed, true);
        PointerToFields(player_, pixels, pressed ? POINTER_HELD : POINTER_MOVED);
    }
    // The window asks for the cursor after every pointer message.
    UpdateCursor();
}

void PlayerInput::MouseDown(Point pixels) {
    if (!player_.scriptsEnabled || player_.printDialogOpen) return;
    mousePosition = pixels;
    if (DispatchToAll(player_.stage, EVENT_MOUSE_DOWN, true)) player_.Tick(true);
    MoveDrag();
    TrackAt(pixels, true, true);
    PointerToFields(player_, pixels, POINTER_PRESSED);
    // This reads buttons.current after TrackAt has updated it: a press on a button belongs to the
    // button, and only a press elsewhere on a zoomed view starts a pan.
    if (!buttons.current && !player_.display.zoomRect.IsEmpty()) {
        panning = true;
        panPoint = pixels;
    }
    UpdateCursor();
}

void PlayerInput::MouseUp(Point pixels) {
    if (!player_.scriptsEnabled || player_.printDialogOpen) return;
    mousePosition = pixels;
    if (DispatchToAll(player_.stage, EVENT_MOUSE_UP, true)) player_.Tick(true);
    MoveDrag();
    // The release that ends a pan is not passed on to buttons or fields.
    if (panning) {
        panning = false;
    } else {
        TrackAt(pixels, false, true);
        PointerToFields(player_, pixels, POINTER_RELEASED);
    }
    UpdateCursor();
}

void PlayerInput::MouseGone(bool wasOver) {
    panning = false;
    if (wasOver) {
        mouseButtonState = -1;
        // Tracking no button with the mouse up takes the pointer off the tracked button.
        // AfterInput is not used here, so the focus frame stays.
        if (Track(player_.stage, buttons, nullptr, false)) {
            player_.RunQueuedActions();
            player_.stage.PurgeUnloaded();
            player_.display.RequestRedraw();
        }
    } else {
        mouseButtonState = 0;
    }
    UpdateCursor();
}

// The picture follows the pointer: the zoom rectangle moves against the
// pointer's movement and stays inside the frame.
void PlayerInput::Pan(Point pixels) {
    Rect& zoom = player_.display.zoomRect;
    if (zoom.IsEmpty()) {
        panning = false;
        return;
    }
    const ViewMapping& view = player_.display.view;
    // The view matrix leads from twips to device sub-pixels. The pointer's movement in pixels is
    // multiplied by the factor to get sub-pixels, then taken back through the inverse: with a
    // factor of 4, 10 pixels are 40 sub-pixels.
    Matrix toTwips = MatrixInvert(view.viewMatrix);
    Point moved = MatrixTransformVector(
        toTwips, {Clamp32((int64_t(pixels.x) - panPoint.x) * view.factor),
                  Clamp32((int64_t(pixels.y) - panPoint.y) * view.factor)});
    // Limits a move so that neither edge of the zoom rectangle leaves the frame. With a zoom of
    // 2000..6000 in a frame of 0..8000, a move of 3000 is cut to 2000 and the zoom becomes
    // 0..4000; a move of -3000 is cut to -2000 and gives 4000..8000.
    auto shift = [](int64_t by, int32_t lo, int32_t hi, int32_t frameLo, int32_t frameHi) {
        by = std::min<int64_t>(by, int64_t(lo) - frameLo);   // moving right shows more at the left
        by = std::max<int64_t>(by, int64_t(hi) - frameHi);
        return by;
    };
    int64_t dx = shift(moved.x, zoom.xmin, zoom.xmax, player_.frameRect.xmin, player_.frameRect.xmax);
    int64_t dy = shift(moved.y, zoom.ymin, zoom.ymax, player_.frameRect.ymin, player_.frameRect.ymax);
    // The start point advances even when the frame's edge stops the picture, so movement past the
    // edge is not saved up and turning back moves the picture at once.
    panPoint = pixels;
    if (dx == 0 && dy == 0) return;
    // Both edges of an axis shift by the same amount, which keeps the zoom's size.
    zoom = {Clamp32(zoom.xmin - dx), Clamp32(zoom.xmax - dx), Clamp32(zoom.ymin - dy), Clamp32(zoom.ymax - dy)};
    player_.display.UpdateView(VIEW_PAINT_NOW);
}

bool PlayerInput::KeyPressed(uint32_t key, uint32_t modifiers) {
    if (!player_.scriptsEnabled) return false;
    std::vector<DisplayObject*> visible;
    CollectVisibleButtons(player_.stage.root, visible);
    // A key goes to one taker: button key conditions first, then the focus keys, then the focused
    // text field. True tells the caller that it was used.
    if (RunKeyConditions(player_.stage, visible.data(), int32_t(visible.size()), key)) {
        player_.RunQueuedActions();
        player_.stage.PurgeUnloaded();
        player_.display.RequestRedraw();
        return true;
    }
    if (HandleFocusKey(key, modifiers)) return true;
    return textFocus && fields && fields->KeyToField(*textFocus, key, modifiers);
}

void PlayerInput::KeyDown(int32_t code, int32_t character) {
    // The key state is recorded even while scripts are not enabled, so scripts find it up to date
    // later.
    keys.Down(code, character);
    if (!player_.scriptsEnabled) return;
    // Bit 1 marks that key-down handlers are running. A handler that moves the focus adds 2
    // (FocusFirstButton, FocusBoundField), and only the 1 is cleared afterwards: 0, 1, 3, then 2.
    keyFlags |= 1;
    bool ran = DispatchToAll(player_.stage, EVENT_KEY_DOWN, true);
    keyFlags &= ~1u;
    if (ran) player_.Tick(true);
}

void PlayerInput::KeyUp(int32_t code, int32_t character) {
    keys.Up(code, character);
    if (!player_.scriptsEnabled) return;
    if (DispatchToAll(player_.stage, EVENT_KEY_UP, true)) player_.Tick(true);
}

void PlayerInput::UpdateCursor() {
    if (contextMenuUp || !cursor) return;
    PointerShape shape = PointerShape::ARROW;
    // The hint outranks cursorHidden: over a link or a field the pointer shows even when a script
    // has hidden it. The pan shape comes last, so a tracked button wins over it.
    if (cursorHint == 1)
        shape = PointerShape::BUTTON;
    else if (cursorHint == 2)
        shape = PointerShape::TEXT;
    else if (cursorHidden)
        shape = PointerShape::HIDDEN;
    else if (buttons.current)
        shape = PointerShape::BUTTON;
    else if (!player_.display.zoomRect.IsEmpty())
        shape = PointerShape::PAN;
    cursor->SetCursor(shape);
}

// The instance is looked up through the clip each time, so a drag follows the clip if its instance
// changes. It is null for a clip without one.
DisplayObject* PlayerInput::DragInstance() const { return drag.clip ? drag.clip->instance : nullptr; }

// Nothing moves before the next MoveDrag. The constraint is copied and need not outlive the call;
// null means no limits.
void PlayerInput::StartDrag(TimelineThread* clip, bool lockCenter, const Rect* constraint) {
    drag.Start(clip, lockCenter, constraint);
}

// Ending also forgets the followed instance, so a later drag of the same clip takes a new grip.
void PlayerInput::EndDrag() {
    if (!drag.clip) return;
    drag.End();
}

// M maps the dragged instance's parent space to view pixels; the instance's
// translation follows M⁻¹ of the pointer (lock-centre) or of its movement.
void PlayerInput::MoveDrag() {
    const Point pointer = mousePosition;
    DisplayObject* dragged = DragInstance();
    if (dragged != drag.instance) {
        drag.instance = dragged;  // a drag began: its grip is under the pointer now
        drag.grip = pointer;
    }
    if (!dragged) return;
    Matrix m = MatrixIdentity();
    // The instance's own matrix is left out, because its translation is expressed in the parent's
    // space.
    for (DisplayObject* p = dragged->parent; p && p != &player_.stage.root; p = p->parent) m = MatrixConcat(m, p->matrix);
    const ViewMapping& view = player_.display.view;
    // The view matrix ends in sub-pixels, but the pointer is in pixels, hence the division by the
    // factor.
    Matrix toPixels = view.viewMatrix;
    toPixels.a /= view.factor;
    toPixels.d /= view.factor;
    toPixels.tx /= view.factor;
    toPixels.ty /= view.factor;
    m = MatrixConcat(m, toPixels);
    if (IsSingular(m)) return;  // a parent scaled to nothing: no position maps back
    Matrix inverse = MatrixInvert(m);
    int64_t x, y;
    if (drag.lockCenter) {
        Point at = MatrixTransformPoint(inverse, pointer);
        x = at.x, y = at.y;
    } else {
        Point by = MatrixTransformVector(inverse, {Clamp32(int64_t(pointer.x) - drag.grip.x),
                                                   Clamp32(int64_t(pointer.y) - drag.grip.y)});
        x = int64_t(dragged->matrix.tx) + by.x;
        y = int64_t(dragged->matrix.ty) + by.y;
    }
    // The unconstrained position is kept to tell how far the constraint held the instance back.
    int64_t freeX = x, freeY = y;
    if (drag.constrained) {
        x = std::clamp<int64_t>(x, drag.constraint.xmin, drag.constraint.xmax);
        y = std::clamp<int64_t>(y, drag.constraint.ymin, drag.constraint.ymax);
    }
    drag.grip = pointer;
    if (!drag.lockCenter && (x != freeX || y != freeY)) {
        // The grip stays on the same spot of the instance.
        Point excess = MatrixTransformVector(m, {Clamp32(freeX - x), Clamp32(freeY - y)});
        drag.grip = {Clamp32(int64_t(pointer.x) - excess.x), Clamp32(int64_t(pointer.y) - excess.y)};
    }
    if (x != dragged->matrix.tx || y != dragged->matrix.ty) {
        dragged->matrix.tx = Clamp32(x);
        dragged->matrix.ty = Clamp32(y);
        dragged->dirty = 1;
        dragged->scriptControlled = 1;
        if (dragged->thread && dragged->ownsThread) player_.RefreshClipProperties(*dragged->thread);
    }
    // This runs even when the instance stood still, since what lies under the pointer may have
    // changed.
    RecomputeDropTarget(*dragged);
}

// The drop target is the named clip that owns the instance under the
// pointer, the dragged instance itself hidden.
void PlayerInput::RecomputeDropTarget(DisplayObject& dragged) {
    // The old value is restored rather than 1, as the dragged instance may have been hidden
    // already.
    uint8_t wasVisible = dragged.visible;
    dragged.visible = 0;
    DisplayObject* below = player_.display.InstanceAt(mousePosition);
    dragged.visible = wasVisible;
    dragged.dropTarget.Reset();
    TimelineThread* owner = below ? below->thread : nullptr;
    // An unnamed owner leaves the target empty; no named ancestor is looked for.
    if (owner && owner->instance && owner->instance->name)
        dragged.dropTarget.Reset(TargetPath(player_.scripts->engine, owner, '/'));
}

}  // namespace qvz

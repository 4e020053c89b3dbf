// The player's mouse and key entry points: clip mouse and key events, button
// tracking under the pointer, button key conditions, dragging a clip,
// panning a zoomed view and the cursor. Mouse input does nothing before the
// level-0 movie has shown its first frame.
#include <algorithm>

#include "player/button_hit_test.h"
#include "player/button_tracking.h"
#include "core/clip_events.h"
#include "player/player.h"
#include "player/player_clip_host.h"
#include "geom/matrix.h"
#include "geom/rect.h"
#include "script/targets.h"

namespace qvz {

namespace {

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX)); }

bool IsSingular(const Matrix& m) { return int64_t(m.a) * m.d - int64_t(m.b) * m.c == 0; }

}  // namespace

void Player::ButtonPlaced(DisplayObject& button, bool showsState) {
    qvz::ButtonPlaced(stage, input.buttons, button, showsState);
}

// A keyboard focus that goes takes its frame along.
void Player::InstanceGone(DisplayObject& gone) {
    if (input.keyboardFocus == &gone) {
        InvalidateRect(gone.drawnBounds);
        InvalidateRect(input.focusRect);
        RectSetEmpty(input.focusRect);
    }
    input.InstanceGone(gone);
}

void Player::InstanceUnloading(DisplayObject& leaving) { input.buttons.InstanceUnloading(leaving); }

void Player::InstanceReplaced(DisplayObject& fresh, DisplayObject& kept) {
    input.buttons.InstanceReplaced(fresh, kept);
}

DisplayObject* Player::ButtonAt(Point pixels) {
    return ButtonAtDevice(display.Context(), display.view.PixelsToDevice(pixels));
}

// After a tracking change: the focus frame goes, the queued actions run and
// a redraw is asked for when wanted.
void Player::AfterInput(bool changed, bool redraw) {
    if (!changed) return;
    InvalidateRect(input.focusRect);
    RectSetEmpty(input.focusRect);
    RunQueuedActions();
    stage.PurgeUnloaded();
    if (redraw) display.RequestRedraw();
    UpdateCursor();
}

bool Player::TrackAt(Point pixels, bool pressed, bool redraw) {
    DisplayObject* obj = ButtonAt(pixels);
    input.cursorHint = 0;
    bool changed = Track(stage, input.buttons, obj, pressed);
    AfterInput(changed, redraw);
    if (RectContainsPoint(display.view.deviceRect, display.view.PixelsToDevice(pixels))) {
        input.mouseButtonState = pressed ? 1 : 0;
        input.mousePosition = pixels;
    } else {
        input.mouseButtonState = -1;
    }
    return changed;
}

void Player::MouseMove(Point pixels, bool pressed) {
    if (!scriptsEnabled) return;
    input.mousePosition = pixels;
    if (DispatchToAll(stage, EVENT_MOUSE_MOVE, true)) Tick(true);
    MoveDrag();
    if (input.panning)
        Pan(pixels);
    else
        TrackAt(pixels, pressed, true);
    // The window asks for the cursor after every pointer message.
    UpdateCursor();
}

void Player::MouseDown(Point pixels) {
    if (!scriptsEnabled) return;
    input.mousePosition = pixels;
    if (DispatchToAll(stage, EVENT_MOUSE_DOWN, true)) Tick(true);
    MoveDrag();
    TrackAt(pixels, true, true);
    if (!input.buttons.current && !display.zoomRect.IsEmpty()) {
        input.panning = true;
        input.panPoint = pixels;
    }
    UpdateCursor();
}

void Player::MouseUp(Point pixels) {
    if (!scriptsEnabled) return;
    input.mousePosition = pixels;
    if (DispatchToAll(stage, EVENT_MOUSE_UP, true)) Tick(true);
    MoveDrag();
    if (input.panning)
        input.panning = false;
    else
        TrackAt(pixels, false, true);
    UpdateCursor();
}

void Player::MouseGone(bool wasOver) {
    input.panning = false;
    if (wasOver) {
        input.mouseButtonState = -1;
        if (Track(stage, input.buttons, nullptr, false)) {
            RunQueuedActions();
            stage.PurgeUnloaded();
            display.RequestRedraw();
        }
    } else {
        input.mouseButtonState = 0;
    }
    UpdateCursor();
}

// The picture follows the pointer: the zoom rectangle moves against the
// pointer's movement and stays inside the frame.
void Player::Pan(Point pixels) {
    Rect& zoom = display.zoomRect;
    if (zoom.IsEmpty()) {
        input.panning = false;
        return;
    }
    const ViewMapping& view = display.view;
    Matrix toTwips = MatrixInvert(view.viewMatrix);
    Point moved = MatrixTransformVector(
        toTwips, {Clamp32((int64_t(pixels.x) - input.panPoint.x) * view.factor),
                  Clamp32((int64_t(pixels.y) - input.panPoint.y) * view.factor)});
    auto shift = [](int64_t by, int32_t lo, int32_t hi, int32_t frameLo, int32_t frameHi) {
        by = std::min<int64_t>(by, int64_t(lo) - frameLo);   // moving right shows more at the left
        by = std::max<int64_t>(by, int64_t(hi) - frameHi);
        return by;
    };
    int64_t dx = shift(moved.x, zoom.xmin, zoom.xmax, frameRect.xmin, frameRect.xmax);
    int64_t dy = shift(moved.y, zoom.ymin, zoom.ymax, frameRect.ymin, frameRect.ymax);
    input.panPoint = pixels;
    if (dx == 0 && dy == 0) return;
    zoom = {Clamp32(zoom.xmin - dx), Clamp32(zoom.xmax - dx), Clamp32(zoom.ymin - dy), Clamp32(zoom.ymax - dy)};
    display.UpdateView(1);
}

bool Player::KeyPressed(uint32_t key, uint32_t modifiers) {
    if (!scriptsEnabled) return false;
    std::vector<DisplayObject*> buttons;
    CollectVisibleButtons(stage.root, buttons);
    if (RunKeyConditions(stage, buttons.data(), int32_t(buttons.size()), key)) {
        RunQueuedActions();
        stage.PurgeUnloaded();
        display.RequestRedraw();
        return true;
    }
    if (HandleFocusKey(key, modifiers)) return true;
    return input.textFocus && fields && fields->KeyToField(*input.textFocus, key, modifiers);
}

void Player::KeyDown(int32_t code, int32_t character) {
    if (!scriptsEnabled) return;
    input.lastKeyCode = code;
    input.lastKeyCharacter = character;
    input.keyFlags |= 1;
    bool ran = DispatchToAll(stage, EVENT_KEY_DOWN, true);
    input.keyFlags &= ~1u;
    if (ran) Tick(true);
}

void Player::KeyUp(int32_t code, int32_t character) {
    if (!scriptsEnabled) return;
    input.lastKeyCode = code;
    input.lastKeyCharacter = character;
    if (DispatchToAll(stage, EVENT_KEY_UP, true)) Tick(true);
}

void Player::UpdateCursor() {
    if (input.contextMenuUp || !cursor) return;
    PointerShape shape = PointerShape::ARROW;
    if (input.cursorHint == 1)
        shape = PointerShape::BUTTON;
    else if (input.cursorHint == 2)
        shape = PointerShape::TEXT;
    else if (input.cursorHidden)
        shape = PointerShape::HIDDEN;
    else if (input.buttons.current)
        shape = PointerShape::BUTTON;
    else if (!display.zoomRect.IsEmpty())
        shape = PointerShape::PAN;
    cursor->SetCursor(shape);
}

DisplayObject* Player::DragInstance() const { return input.drag.clip ? input.drag.clip->instance : nullptr; }

void Player::StartDrag(TimelineThread* clip, bool lockCenter, const Rect* constraint) {
    input.drag.Start(clip, lockCenter, constraint);
}

void Player::EndDrag() {
    if (!input.drag.clip) return;
    input.drag.End();
}

// M maps the dragged instance's parent space to view pixels; the instance's
// translation follows M⁻¹ of the pointer (lock-centre) or of its movement.
void Player::MoveDrag() {
    DragState& drag = input.drag;
    const Point pointer = input.mousePosition;
    DisplayObject* dragged = DragInstance();
    if (dragged != drag.instance) {
        drag.instance = dragged;  // a drag began: its grip is under the pointer now
        drag.grip = pointer;
    }
    if (!dragged) return;
    Matrix m = MatrixIdentity();
    for (DisplayObject* p = dragged->parent; p && p != &stage.root; p = p->parent) m = MatrixConcat(m, p->matrix);
    const ViewMapping& view = display.view;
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
        if (dragged->thread && dragged->ownsThread) RefreshClipProperties(*dragged->thread);
    }
    RecomputeDropTarget(*dragged);
}

// The drop target is the named clip that owns the instance under the
// pointer, the dragged instance itself hidden.
void Player::RecomputeDropTarget(DisplayObject& dragged) {
    uint8_t wasVisible = dragged.visible;
    dragged.visible = 0;
    DisplayObject* below = display.InstanceAt(input.mousePosition);
    dragged.visible = wasVisible;
    FreeBlock(dragged.dropTarget);
    dragged.dropTarget = nullptr;
    TimelineThread* owner = below ? below->thread : nullptr;
    if (owner && owner->instance && owner->instance->name)
        dragged.dropTarget = TargetPath(scripts->engine, owner, '/');
}

}  // namespace qvz

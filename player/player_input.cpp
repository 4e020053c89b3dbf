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
#include "text/edit_text.h"

namespace qvz {

namespace {

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX)); }

bool IsSingular(const Matrix& m) { return int64_t(m.a) * m.d - int64_t(m.b) * m.c == 0; }

}  // namespace

void Player::ButtonPlaced(DisplayObject& button, bool tracked) { ShowFirstState(stage, button, tracked); }

DisplayObject* Player::ButtonAt(Point pixels) {
    return ButtonAtDevice(Context(), view.PixelsToDevice(pixels));
}

// After a tracking change: the focus frame goes, the queued actions run and
// the view is painted when asked.
void Player::AfterInput(bool changed, bool paintNow) {
    if (!changed) return;
    InvalidateRect(stage.focusRect);
    RectSetEmpty(stage.focusRect);
    host->RunActions(*this, false);
    stage.PurgeUnloaded();
    if (paintNow) PaintNow();
    UpdateCursor();
}

bool Player::TrackAt(Point pixels, bool pressed, bool paintNow) {
    DisplayObject* obj = ButtonAt(pixels);
    cursorHint = 0;
    bool changed = Track(stage, obj, pressed);
    AfterInput(changed, paintNow);
    if (RectContainsPoint(view.deviceRect, view.PixelsToDevice(pixels))) {
        mouseButtonState = pressed ? 1 : 0;
        mousePosition = pixels;
    } else {
        mouseButtonState = -1;
    }
    return changed;
}

void Player::MouseMove(Point pixels, bool pressed) {
    if (!scriptsEnabled) return;
    mousePosition = pixels;
    if (DispatchToAll(stage, EVENT_MOUSE_MOVE, true)) Tick(true);
    MoveDrag();
    if (panning) {
        Pan(pixels);
    } else {
        TrackAt(pixels, pressed, true);
        PointerToFields(pixels, pressed ? POINTER_HELD : POINTER_MOVED);
    }
    // The window asks for the cursor after every pointer message.
    UpdateCursor();
}

void Player::MouseDown(Point pixels) {
    if (!scriptsEnabled) return;
    mousePosition = pixels;
    if (DispatchToAll(stage, EVENT_MOUSE_DOWN, true)) Tick(true);
    MoveDrag();
    TrackAt(pixels, true, true);
    PointerToFields(pixels, POINTER_PRESSED);
    if (!stage.currentButton && !zoomRect.IsEmpty()) {
        panning = true;
        panPoint = pixels;
    }
    UpdateCursor();
}

void Player::MouseUp(Point pixels) {
    if (!scriptsEnabled) return;
    mousePosition = pixels;
    if (DispatchToAll(stage, EVENT_MOUSE_UP, true)) Tick(true);
    MoveDrag();
    if (panning) {
        panning = false;
    } else {
        TrackAt(pixels, false, true);
        PointerToFields(pixels, POINTER_RELEASED);
    }
    UpdateCursor();
}

void Player::MouseGone(bool wasOver) {
    panning = false;
    if (wasOver) {
        mouseButtonState = -1;
        if (Track(stage, nullptr, false)) {
            host->RunActions(*this, false);
            stage.PurgeUnloaded();
            PaintNow();
        }
    } else {
        mouseButtonState = 0;
    }
    UpdateCursor();
}

// The picture follows the pointer: the zoom rectangle moves against the
// pointer's movement and stays inside the frame.
void Player::Pan(Point pixels) {
    if (zoomRect.IsEmpty()) {
        panning = false;
        return;
    }
    Matrix toTwips = MatrixInvert(view.viewMatrix);
    Point moved = MatrixTransformVector(
        toTwips, {Clamp32((int64_t(pixels.x) - panPoint.x) * view.factor),
                  Clamp32((int64_t(pixels.y) - panPoint.y) * view.factor)});
    auto shift = [](int64_t by, int32_t lo, int32_t hi, int32_t frameLo, int32_t frameHi) {
        by = std::min<int64_t>(by, int64_t(lo) - frameLo);   // moving right shows more at the left
        by = std::max<int64_t>(by, int64_t(hi) - frameHi);
        return by;
    };
    int64_t dx = shift(moved.x, zoomRect.xmin, zoomRect.xmax, frameRect.xmin, frameRect.xmax);
    int64_t dy = shift(moved.y, zoomRect.ymin, zoomRect.ymax, frameRect.ymin, frameRect.ymax);
    panPoint = pixels;
    if (dx == 0 && dy == 0) return;
    zoomRect = {Clamp32(zoomRect.xmin - dx), Clamp32(zoomRect.xmax - dx), Clamp32(zoomRect.ymin - dy),
                Clamp32(zoomRect.ymax - dy)};
    UpdateView(1);
}

bool Player::KeyPressed(uint32_t key, uint32_t modifiers) {
    if (!scriptsEnabled) return false;
    std::vector<DisplayObject*> buttons;
    CollectVisibleButtons(stage.root, buttons);
    if (RunKeyConditions(stage, buttons.data(), int32_t(buttons.size()), key)) {
        host->RunActions(*this, false);
        stage.PurgeUnloaded();
        PaintNow();
        return true;
    }
    if (HandleFocusKey(key, modifiers)) return true;
    return stage.textFocus && fields && fields->KeyToField(*stage.textFocus, key, modifiers);
}

void Player::KeyDown(int32_t code, int32_t character) {
    if (!scriptsEnabled) return;
    lastKeyCode = code;
    lastKeyCharacter = character;
    keyFlags |= 1;
    bool ran = DispatchToAll(stage, EVENT_KEY_DOWN, true);
    keyFlags &= ~1u;
    if (ran) Tick(true);
}

void Player::KeyUp(int32_t code, int32_t character) {
    if (!scriptsEnabled) return;
    lastKeyCode = code;
    lastKeyCharacter = character;
    if (DispatchToAll(stage, EVENT_KEY_UP, true)) Tick(true);
}

void Player::UpdateCursor() {
    if (contextMenuUp || !cursor) return;
    PointerShape shape = PointerShape::ARROW;
    if (cursorHint == 1)
        shape = PointerShape::BUTTON;
    else if (cursorHint == 2)
        shape = PointerShape::TEXT;
    else if (cursorHidden)
        shape = PointerShape::HIDDEN;
    else if (stage.currentButton)
        shape = PointerShape::BUTTON;
    else if (!zoomRect.IsEmpty())
        shape = PointerShape::PAN;
    cursor->SetCursor(shape);
}

DisplayObject* Player::DragInstance() const {
    TimelineThread* clip = scripts ? scripts->engine.dragClip : nullptr;
    return clip ? clip->instance : nullptr;
}

void Player::EndDrag() { stage.dragInstance = nullptr; }

// M maps the dragged instance's parent space to view pixels; the instance's
// translation follows M⁻¹ of the pointer (lock-centre) or of its movement.
void Player::MoveDrag() {
    DisplayObject* dragged = DragInstance();
    if (dragged != stage.dragInstance) {
        stage.dragInstance = dragged;  // a drag began: its grip is under the pointer now
        dragPoint = mousePosition;
    }
    if (!dragged) return;
    Matrix m = MatrixIdentity();
    for (DisplayObject* p = dragged->parent; p && p != &stage.root; p = p->parent) m = MatrixConcat(m, p->matrix);
    Matrix toPixels = view.viewMatrix;
    toPixels.a /= view.factor;
    toPixels.d /= view.factor;
    toPixels.tx /= view.factor;
    toPixels.ty /= view.factor;
    m = MatrixConcat(m, toPixels);
    if (IsSingular(m)) return;  // a parent scaled to nothing: no position maps back
    Matrix inverse = MatrixInvert(m);
    const ScriptEngine& engine = scripts->engine;
    int64_t x, y;
    if (engine.dragLockCenter) {
        Point at = MatrixTransformPoint(inverse, mousePosition);
        x = at.x, y = at.y;
    } else {
        Point by = MatrixTransformVector(inverse, {Clamp32(int64_t(mousePosition.x) - dragPoint.x),
                                                   Clamp32(int64_t(mousePosition.y) - dragPoint.y)});
        x = int64_t(dragged->matrix.tx) + by.x;
        y = int64_t(dragged->matrix.ty) + by.y;
    }
    int64_t freeX = x, freeY = y;
    const int32_t* box = engine.dragConstraint;
    if (box[0] != INT32_MIN) {
        x = std::clamp<int64_t>(x, box[0], box[1]);
        y = std::clamp<int64_t>(y, box[2], box[3]);
    }
    dragPoint = mousePosition;
    if (!engine.dragLockCenter && (x != freeX || y != freeY)) {
        // The grip stays on the same spot of the instance.
        Point excess = MatrixTransformVector(m, {Clamp32(freeX - x), Clamp32(freeY - y)});
        dragPoint = {Clamp32(int64_t(mousePosition.x) - excess.x), Clamp32(int64_t(mousePosition.y) - excess.y)};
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
    DisplayObject* below = InstanceAt(mousePosition);
    dragged.visible = wasVisible;
    FreeBlock(dragged.dropTarget);
    dragged.dropTarget = nullptr;
    TimelineThread* owner = below ? below->thread : nullptr;
    if (owner && owner->instance && owner->instance->name)
        dragged.dropTarget = TargetPath(scripts->engine, owner, '/');
}

}  // namespace qvz

// Dispatchers of the player's input state: the keyboard class, the mouse
// pointer, the repaint request, and the focus half of the selection class.
// The text selection of a focused field answers as for no field (-1) until
// fields report their selection through the host.
#include "script/bindings.h"
#include "script/native_classes.h"
#include "script/targets.h"

namespace qvz {

namespace {

// Key numbers index a 256-entry key table.
constexpr int32_t KEY_TABLE_SIZE = 256;

int32_t IntegerArgument(NativeCall& call, int32_t index, int32_t otherwise) {
    if (call.count <= index) return otherwise;
    return WrapToInt32(ToNumber(call.engine->Rules(), call.arguments[index]));
}

bool KeyHas(ClipHost& host, int32_t key, uint8_t bit) {
    return key >= 0 && key < KEY_TABLE_SIZE && (host.KeyState(key) & bit) != 0;
}

// The path of the clip holding the keyboard focus, or null.
void FocusPath(NativeCall& call) {
    SetNull(call.result);
    TimelineThread* clip = call.engine->Host().KeyboardFocusClip();
    if (char* path = clip ? TargetPath(*call.engine, clip, '.') : nullptr) SetString(call.result, path, false);
}

// A clip's first button, or else the field bound to the variable.
void SetFocus(NativeCall& call) {
    ScriptEngine& engine = *call.engine;
    ClipHost& host = engine.Host();
    SetBoolean(call.result, false);
    if (call.count != 1) return;
    char* path = ToString(engine.Rules(), call.arguments[0]);
    if (!path) return;
    bool focused = false;
    if (TimelineThread* clip = ResolveTarget(engine, call.clip, path)) {
        focused = host.FocusFirstButton(clip);
    } else if (char* full = FullVariableName(engine, call.clip, path)) {
        BoundField* field = FirstBound(engine, full);
        focused = field && host.FocusBoundField(*field);
        FreeText(full);
    }
    FreeText(path);
    SetBoolean(call.result, focused);
}

}  // namespace

void KeyboardNative(NativeCall& call) {
    ClipHost& host = call.engine->Host();
    int32_t key = IntegerArgument(call, 0, 0);
    switch (call.data) {
    case KEY_LAST_CHARACTER: SetNumber(call.result, host.LastKeyCharacter()); break;
    case KEY_LAST_CODE: SetNumber(call.result, host.LastKeyCode()); break;
    case KEY_IS_DOWN: SetBoolean(call.result, KeyHas(host, key, KEY_STATE_DOWN)); break;
    case KEY_IS_TOGGLED: SetBoolean(call.result, KeyHas(host, key, KEY_STATE_TOGGLED)); break;
    default: break;
    }
}

void MouseNative(NativeCall& call) {
    if (call.data != MOUSE_SHOW && call.data != MOUSE_HIDE) return;
    bool wasHidden = call.engine->Host().SetPointerHidden(call.data == MOUSE_HIDE);
    SetNumber(call.result, wasHidden ? 0 : 1);
}

void RepaintNative(NativeCall& call) { call.engine->Host().RequestRepaint(); }

void SelectionNative(NativeCall& call) {
    switch (call.data) {
    case SELECTION_BEGIN:
    case SELECTION_END:
    case SELECTION_CARET: SetNumber(call.result, -1); break;
    case SELECTION_FOCUS_PATH: FocusPath(call); break;
    case SELECTION_SET_FOCUS: SetFocus(call); break;
    default: break;
    }
}

}  // namespace qvz

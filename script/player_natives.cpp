// Dispatchers of the player's input state: the keyboard class, the mouse
// pointer, the repaint request, and the selection class (the keyboard
// focus and the text selection of the field holding the text focus).
#include <cstring>

#include "geom/pool.h"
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

// The focused field's variable as a dot path: the clip its name's path
// part names (from the field's clip), then the name part.
void FieldVariablePath(NativeCall& call, TimelineThread* fieldClip, const char* variable) {
    ScriptEngine& engine = *call.engine;
    int64_t separator = LastSeparator(engine, variable);
    TimelineThread* clip = fieldClip;
    const char* name = variable;
    if (separator >= 0) {
        name = variable + separator + 1;
        if (separator > 0) {
            char* path = NewText(variable, size_t(separator));
            clip = path ? ResolveTarget(engine, fieldClip, path) : nullptr;
            FreeText(path);
        }
    }
    char* clipPath = clip ? TargetPath(engine, clip, '.') : nullptr;
    if (!clipPath) return;
    size_t clipLength = std::strlen(clipPath), nameLength = std::strlen(name);
    auto* text = static_cast<char*>(AllocBlock(clipLength + 1 + nameLength + 1));
    if (text) {
        std::memcpy(text, clipPath, clipLength);
        text[clipLength] = '.';
        std::memcpy(text + clipLength + 1, name, nameLength + 1);
        SetString(call.result, text, false);
    }
    FreeText(clipPath);
}

// The focused field's variable, or else the path of the clip holding the
// visible keyboard focus; null for neither.
void FocusPath(NativeCall& call) {
    SetNull(call.result);
    ClipHost& host = call.engine->Host();
    TimelineThread* fieldClip = nullptr;
    const char* variable = nullptr;
    if (host.TextFocusVariable(fieldClip, variable)) {
        if (variable) FieldVariablePath(call, fieldClip, variable);
        return;
    }
    TimelineThread* clip = host.KeyboardFocusClip();
    if (char* path = clip ? TargetPath(*call.engine, clip, '.') : nullptr) SetString(call.result, path, false);
}

// begin = min(anchor, caret), end = max(anchor, caret) and the caret; all
// -1 without a focused field.
void SelectionPart(NativeCall& call) {
    int32_t anchor = -1, caret = -1;
    if (!call.engine->Host().TextFocusSelection(anchor, caret)) anchor = caret = -1;
    int32_t begin = anchor < caret ? anchor : caret, end = anchor < caret ? caret : anchor;
    SetNumber(call.result, call.data == SELECTION_BEGIN ? begin : call.data == SELECTION_END ? end : caret);
}

// A clip's first button, or else the field bound to the variable; with
// either, a focus taken while a key event runs is marked as a script's.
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
    case SELECTION_CARET: SelectionPart(call); break;
    case SELECTION_FOCUS_PATH: FocusPath(call); break;
    case SELECTION_SET_FOCUS: SetFocus(call); break;
    case SELECTION_SET:
        if (call.count == 2)
            call.engine->Host().SetTextFocusSelection(IntegerArgument(call, 0, 0), IntegerArgument(call, 1, 0));
        break;
    default: break;
    }
}

}  // namespace qvz

// Dispatchers the class library builds its classes from: the constructor
// test, conversions (with number text in a radix), member flags, and upper
// and lower case of text.
#include "script/interpreter.h"
#include "script/native_classes.h"
#include "script/text_helpers.h"

namespace qvz {

void ConstructingNative(NativeCall& call) {
    ExecutionContext* top = call.engine->contextTop;
    SetBoolean(call.result, top && top->kind == CONTEXT_CONSTRUCT);
}

void ConversionNative(NativeCall& call) {
    ScriptEngine& engine = *call.engine;
    if (call.data == CONVERT_RADIX_TEXT) {
        double x = ToNumber(engine.Rules(), call.thisValue);
        int32_t radix = call.count >= 1 ? WrapToInt32(ToNumber(engine.Rules(), call.arguments[0])) : 10;
        if (radix < 2 || radix > 36) radix = 10;
        char* text = radix == 10 ? NumberToText(x) : IntegerText(WrapToInt32(x), radix);
        if (text) SetString(call.result, text, false);
        return;
    }
    if (call.count != 1) return;
    const ScriptValue& v = call.arguments[0];
    switch (call.data) {
    case CONVERT_TO_TEXT:
        // A string is its own text: share it rather than copy it.
        if (v.tag == VALUE_STRING) CopyValue(call.result, v, false);
        else if (char* text = ToString(engine.Rules(), v)) SetString(call.result, text, false);
        break;
    case CONVERT_TO_NUMBER: SetNumber(call.result, ToNumber(engine.Rules(), v)); break;
    case CONVERT_TO_BOOLEAN: SetBoolean(call.result, ToBoolean(engine.Rules(), v)); break;
    case CONVERT_TO_OBJECT: ValueToObject(engine, v, call.result); break;
    default: break;
    }
}

// Replaces the flag byte of members of `object`: all of them when `names`
// is null, else those named by the values of the members of `names`.
static void SetFlags(ScriptEngine& engine, ScriptObject* object, const ScriptValue& names, uint8_t flags) {
    if (flags == 0) {
        SetArrayLength(object, 0, true);
        return;
    }
    if (names.tag == VALUE_NULL) {
        for (MemberNode* m = FirstMember(object); m; m = m->next) m->flags = flags;
        return;
    }
    if (names.tag != VALUE_OBJECT) return;
    // Names are primitive values: converting an object could run a script
    // that changes the list being walked.
    for (MemberNode* n = FirstMember(names.object); n; n = n->next) {
        if (n->value.tag == VALUE_OBJECT) continue;
        char* name = ToString(engine.Rules(), n->value);
        if (!name) continue;
        if (MemberNode* m = FindMember(object, name)) m->flags = flags;
        FreeText(name);
    }
}

void MemberFlagsNative(NativeCall& call) {
    ScriptEngine& engine = *call.engine;
    if (call.data == FLAGS_OF_OBJECT) {
        if (call.count != 3 || call.arguments[0].tag != VALUE_OBJECT) return;
        uint8_t flags = uint8_t(WrapToInt32(ToNumber(engine.Rules(), call.arguments[2])));
        SetFlags(engine, call.arguments[0].object, call.arguments[1], flags);
    } else if (call.data == FLAGS_OF_CALLING_CLIP) {
        ScriptObject* vars = call.clip ? engine.Host().VariablesOf(call.clip) : nullptr;
        if (call.count != 2 || !vars) return;
        uint8_t flags = uint8_t(WrapToInt32(ToNumber(engine.Rules(), call.arguments[1])));
        if (flags == 0) return;  // a clip's variables never become a list
        SetFlags(engine, vars, call.arguments[0], flags);
    }
}

void StringCaseNative(NativeCall& call) {
    char* s = ToString(call.engine->Rules(), call.thisValue);
    if (!s) return;
    bool upper = call.data == 0;
    for (auto* p = reinterpret_cast<unsigned char*>(s); *p; p++) {
        if (IsLeadByte(*p)) {
            if (!p[1]) break;
            p++;  // the trail byte stays as it is
        } else if (upper && *p >= 'a' && *p <= 'z') {
            *p = static_cast<unsigned char>(*p - 32);
        } else if (!upper && *p >= 'A' && *p <= 'Z') {
            *p = static_cast<unsigned char>(*p + 32);
        }
    }
    SetString(call.result, s, false);
}

}  // namespace qvz

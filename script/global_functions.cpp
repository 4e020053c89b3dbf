// The global functions dispatcher: escaping, unescaping and reading numbers
// from text. Every method needs one argument that converts to text.
#include <cmath>

#include "script/native_classes.h"
#include "script/text_helpers.h"

namespace qvz {

namespace {

void EscapeWithPercentSpace(StringBuilder& b, const char* text) { URLEscape(b, text, false); }

EscapeFunction escapeFunction = EscapeWithPercentSpace;
UnescapeStepFunction unescapeStepFunction = nullptr;

// A string result from a builder: an empty text stays undefined.
void TakeText(NativeCall& call, StringBuilder& b) {
    if (char* text = b.Take()) SetString(call.result, text, false);
}

}  // namespace

void SetGlobalEscapes(EscapeFunction escape, UnescapeStepFunction unescapeStep) {
    escapeFunction = escape ? escape : EscapeWithPercentSpace;
    unescapeStepFunction = unescapeStep;
}

void GlobalFunctionsNative(NativeCall& call) {
    if (call.count < 1) return;
    ScriptEngine& engine = *call.engine;
    char* s = ToString(engine.Rules(), call.arguments[0]);
    if (!s) return;
    switch (call.data) {
    case GLOBAL_ESCAPE: {
        StringBuilder b;
        escapeFunction(b, s);
        TakeText(call, b);
        break;
    }
    case GLOBAL_UNESCAPE:
        if (unescapeStepFunction) {
            StringBuilder b;
            for (const char* rest = s; *rest;) {
                const char* next = unescapeStepFunction(rest, b);
                if (next <= rest) break;  // a step always consumes
                rest = next;
            }
            TakeText(call, b);
        }
        break;
    case GLOBAL_PARSE_INTEGER:
        if (call.count >= 2)
            SetNumber(call.result, ParseInteger(s, WrapToInt32(ToNumber(engine.Rules(), call.arguments[1]))));
        else
            SetNumber(call.result, ParseIntegerAutoRadix(s));
        break;
    case GLOBAL_PARSE_NUMBER: {
        double d;
        SetNumber(call.result, ParseNumber(s, false, d) ? d : NAN);
        break;
    }
    default:
        break;
    }
    FreeText(s);
}

}  // namespace qvz

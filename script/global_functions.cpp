// The global functions dispatcher: escaping, unescaping and reading numbers
// from text. Every method needs one argument that converts to text.
#include <cmath>

#include "script/form_data.h"
#include "script/native_classes.h"
#include "script/text_helpers.h"

namespace qvz {

void GlobalFunctionsNative(NativeCall& call) {
    if (call.count < 1) return;
    ScriptEngine& engine = *call.engine;
    char* s = ToString(engine.Rules(), call.arguments[0]);
    if (!s) return;
    switch (call.data) {
    case GLOBAL_ESCAPE:
        // An empty text escapes to no text: the result stays undefined.
        if (char* text = URLEscapeText(s, false)) SetString(call.result, text, false);
        break;
    case GLOBAL_UNESCAPE:
        if (char* text = URLUnescapeText(s)) SetString(call.result, text, false);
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

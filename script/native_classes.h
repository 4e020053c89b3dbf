// The native class table: the class ids the class library passes to the
// native registry function, and the dispatchers behind them. A dispatcher
// serves every method of its class; the method number is its data word.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/engine.h"
#include "script/native_ids.h"
#include "script/string_builder.h"

namespace qvz {

void GlobalFunctionsNative(NativeCall& call);
void MathNative(NativeCall& call);
void ConstructingNative(NativeCall& call);
void ConversionNative(NativeCall& call);
void MemberFlagsNative(NativeCall& call);
void StringCaseNative(NativeCall& call);

extern const NativeClassEntry NATIVE_CLASS_TABLE[];
extern const size_t NATIVE_CLASS_COUNT;

// Escaping of the global functions: the escape with '%' for a space, and
// one unescape step (returns the rest of the text). The address helpers
// install theirs; the defaults escape with URLEscape and leave unescaping
// undefined.
using EscapeFunction = void (*)(StringBuilder& b, const char* text);
using UnescapeStepFunction = const char* (*)(const char* text, StringBuilder& b);
void SetGlobalEscapes(EscapeFunction escape, UnescapeStepFunction unescapeStep);

}  // namespace qvz

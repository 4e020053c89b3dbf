// The native class table: the class ids the class library passes to the
// native registry function, and the dispatchers behind them. A dispatcher
// serves every method of its class; the method number is its data word.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/engine.h"
#include "script/native_ids.h"

namespace qvz {

void GlobalFunctionsNative(NativeCall& call);
void MathNative(NativeCall& call);
void ConstructingNative(NativeCall& call);
void ConversionNative(NativeCall& call);
void MemberFlagsNative(NativeCall& call);
void StringCaseNative(NativeCall& call);
void DateNative(NativeCall& call);
void LoaderNative(NativeCall& call);
void SocketNative(NativeCall& call);

extern const NativeClassEntry NATIVE_CLASS_TABLE[];
extern const size_t NATIVE_CLASS_COUNT;

}  // namespace qvz

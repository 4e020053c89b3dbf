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
void SelectionNative(NativeCall& call);
void KeyboardNative(NativeCall& call);
void RepaintNative(NativeCall& call);
void ClipNative(NativeCall& call);
void SoundNative(NativeCall& call);
void ColorNative(NativeCall& call);
void MouseNative(NativeCall& call);
void LoaderNative(NativeCall& call);
void SocketNative(NativeCall& call);
void MarkupNative(NativeCall& call);
void ListNative(NativeCall& call);
void TextNative(NativeCall& call);

// Receiver checks. The registry hands any method to any script, so a
// dispatcher that acts on `this` reaches it only through one of these and
// does nothing for a receiver of another kind. (Dispatchers that only
// convert `this`, as the radix text and the case methods do, take any.)
// A plain record: an object that is neither a function nor a clip.
ScriptObject* RecordReceiver(const NativeCall& call);
// The clip a clip reference names, seen from the calling clip.
TimelineThread* ClipReceiver(NativeCall& call);

// A pixel value in twips: times 20 cut toward zero, low 32 bits.
int32_t PixelsToTwips(double pixels);

extern const NativeClassEntry NATIVE_CLASS_TABLE[];
extern const size_t NATIVE_CLASS_COUNT;

}  // namespace qvz

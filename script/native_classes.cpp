// The native class table the registry function searches by class id, and
// the receiver checks its dispatchers share.
#include "script/native_classes.h"

#include "script/object.h"
#include "script/targets.h"

namespace qvz {

// Binds each class id to the one function that serves all its methods, and turns a call's `this`
// into the record or clip that such a function works on. Ids skip from 14 to 20, so a row's
// position is not its id: NATIVE_LOADER, id 20, sits at index 14.
const NativeClassEntry NATIVE_CLASS_TABLE[] = {
    {NATIVE_GLOBAL_FUNCTIONS, GlobalFunctionsNative},
    {NATIVE_MATH, MathNative},
    {NATIVE_CONSTRUCTING, ConstructingNative},
    {NATIVE_CONVERSION, ConversionNative},
    {NATIVE_MEMBER_FLAGS, MemberFlagsNative},
    {NATIVE_STRING_CASE, StringCaseNative},
    {NATIVE_DATE, DateNative},
    {NATIVE_SELECTION, SelectionNative},
    {NATIVE_KEYBOARD, KeyboardNative},
    {NATIVE_REPAINT, RepaintNative},
    {NATIVE_CLIP, ClipNative},
    {NATIVE_SOUND, SoundNative},
    {NATIVE_COLOR, ColorNative},
    {NATIVE_MOUSE, MouseNative},
    {NATIVE_LOADER, LoaderNative},
    {NATIVE_SOCKET, SocketNative},
    {NATIVE_MARKUP, MarkupNative},
    {NATIVE_LIST, ListNative},
    {NATIVE_TEXT, TextNative},
};
// Taken here because the header declares the table without a bound, so sizeof works only beside
// the rows; a new row is counted by itself.
const size_t NATIVE_CLASS_COUNT = sizeof NATIVE_CLASS_TABLE / sizeof NATIVE_CLASS_TABLE[0];

ScriptObject* RecordReceiver(const NativeCall& call) {
    if (call.thisValue.tag != VALUE_OBJECT) return nullptr;
    ScriptObject* object = call.thisValue.object;
    // The object tag alone does not prove a plain record, so functions and clip variables are
    // turned away here with null.
    return IsFunctionObject(object) || object->IsClipVariables() ? nullptr : object;
}

// A clip reference is held as text and resolved anew on each call, starting from the calling clip.
TimelineThread* ClipReceiver(NativeCall& call) {
    if (call.thisValue.tag != VALUE_CLIP || !call.thisValue.text) return nullptr;
    return ResolveTarget(*call.engine, call.clip, call.thisValue.text);
}

}  // namespace qvz

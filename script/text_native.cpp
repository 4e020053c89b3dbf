// The text dispatcher: the class library hands over its text constructor,
// whose objects the engine then makes for method calls on texts
// (ValueToObject) without running it. Only the first hand-over in the
// global clip counts: the class script runs there before any movie.
#include "script/engine.h"
#include "script/native_classes.h"
#include "script/native_ids.h"
#include "script/object.h"

namespace qvz {

void TextNative(NativeCall& call) {
    ScriptEngine& engine = *call.engine;
    if (call.data != TEXT_KEEP_CLASS || engine.textClass || call.count != 1) return;
    if (!call.clip || call.clip != engine.Host().GlobalClip()) return;
    const ScriptValue& maker = call.arguments[0];
    if (maker.tag != VALUE_OBJECT || !maker.object->definition) return;
    engine.textClass = maker.object;
    Pin(engine.textClass);
}

}  // namespace qvz

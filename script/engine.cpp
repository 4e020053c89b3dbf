// Start-up and teardown of the script state, the value stack, and the
// conversion rules of the current context.
#include "script/engine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <zlib.h>

#include "geom/pool.h"
#include "script/builtin_classes.h"
#include "script/collector.h"
#include "script/interpreter.h"
#include "script/names.h"
#include "script/native_classes.h"

namespace qvz {

// ---- queues ----

bool QueueAppend(ScriptQueue& queue, const QueueEntry& entry) {
    // The array grows when full: 16 entries at first, then 32, 64 and so on. Growth past
    // 0x10000000 entries or a failed allocation returns false and leaves the queue as it was.
    if (queue.writeIndex == queue.capacity) {
        uint64_t grown = queue.capacity ? uint64_t(queue.capacity) * 2 : 16;
        if (grown > 0x10000000u) return false;
        auto* fresh = static_cast<QueueEntry*>(AllocBlock(size_t(grown) * sizeof(QueueEntry)));
        if (!fresh) return false;
        // An empty queue may have no array yet, and memcpy must not be given a null source even
        // for zero bytes.
        if (queue.writeIndex) std::memcpy(fresh, queue.entries, queue.writeIndex * sizeof(QueueEntry));
        FreeBlock(queue.entries);
        queue.entries = fresh;
        queue.capacity = uint32_t(grown);
    }
    queue.entries[queue.writeIndex++] = entry;
    return true;
}

// Keeps the array, so the next appends reuse its capacity; QueueFree gives it back.
void QueueReset(ScriptQueue& queue) { queue.readIndex = queue.writeIndex = 0; }

void QueueFree(ScriptQueue& queue) {
    FreeBlock(queue.entries);
    queue = ScriptQueue();
}

// ---- engine ----

ClipHost& InertHost() {
    static ClipHost inert;
    return inert;
}

// The flag belongs to the running context and not to the engine, so it changes as calls are pushed
// and popped. With no context the answer is false.
bool ScriptEngine::Legacy() const { return contextTop && contextTop->legacy; }

Conversions ScriptEngine::Rules() { return Conversions{Legacy(), strictConversions, &methodCaller}; }

void EngineMethodCaller::CallMethod(ScriptObject& object, const char* method, ScriptValue& out) {
    // The call runs nested until it has finished and leaves one value on the stack, which is then
    // moved into `out`. Null clip and count 0 mean a plain method call without arguments.
    CallFunctionAndRun(engine_, &object, nullptr, method, 0, false);
    DestroyValue(out);
    Pop(engine_, out);
}

// nativeMethod(classId, method): a function object that calls the class's
// dispatcher with the method number; the last matching entry wins.
static void RegistryFunction(NativeCall& call) {
    if (call.count != 2) return;
    ScriptEngine& engine = *call.engine;
    int32_t classId = WrapToInt32(ToNumber(engine.Rules(), call.arguments[0]));
    int32_t method = WrapToInt32(ToNumber(engine.Rules(), call.arguments[1]));
    for (size_t i = 0; i < engine.nativeClassCount; i++) {
        const NativeClassEntry& entry = engine.nativeClasses[i];
        if (entry.classId != classId) continue;
        ScriptValue f;
        if (!NewObjectValue(engine, -1, f)) continue;
        f.object->native = entry.dispatcher;
        f.object->data = uint32_t(method);
        call.result = std::move(f);
    }
}

// The built-in class movie inflated once a process: every engine loads the
// same bytes, so only the first start-up pays for the inflation. Null when
// it cannot be inflated.
static const uint8_t* BuiltinClassMovie() {
    static const uint8_t* const movie = [] {
        auto* bytes = static_cast<uint8_t*>(std::malloc(BUILTIN_CLASS_MOVIE_INFLATED));
        if (!bytes) return static_cast<uint8_t*>(nullptr);
        uLongf inflated = uLongf(BUILTIN_CLASS_MOVIE_INFLATED);
        if (uncompress(bytes, &inflated, BUILTIN_CLASS_MOVIE, uLong(BUILTIN_CLASS_MOVIE_LENGTH)) != Z_OK ||
            inflated != BUILTIN_CLASS_MOVIE_INFLATED) {
            std::free(bytes);
            return static_cast<uint8_t*>(nullptr);
        }
        return bytes;
    }();
    return movie;
}

// The loader copies the bytes; the host reports whether they loaded.
static void LoadBuiltinClassMovie(ScriptEngine& engine) {
    const uint8_t* movie = BuiltinClassMovie();
    if (!movie) return;
    engine.loadingBuiltins = true;
    engine.Host().LoadGlobalClip(movie, BUILTIN_CLASS_MOVIE_INFLATED);
    engine.loadingBuiltins = false;
}

bool InitScriptEngine(ScriptEngine& engine, ClipHost* host) {
    engine.host = host;
    if (!engine.nativeClasses) {
        engine.nativeClasses = NATIVE_CLASS_TABLE;
        engine.nativeClassCount = NATIVE_CLASS_COUNT;
    }
    if (!TableInit(engine.objectRegistry, POINTER_KEYS, 127) ||
        !TableInit(engine.changedVariables, POINTER_KEYS, 127) ||
        !TableInit(engine.variableBindings, STRING_KEYS, 15) || !TableInit(engine.propertyNames, STRING_KEYS, 15))
        return false;
    engine.variableBindings.ownsKeys = true;
    engine.objectRegistry.ownsEntries = false;  // objects embed their registry entries
    for (int i = 0; i < PROPERTY_COUNT; i++)
        TableInsert(engine.propertyNames, const_cast<char*>(PROPERTY_NAMES[i]), reinterpret_cast<void*>(intptr_t(i + 1)));
    // The global object is the variables object of the player's hidden
    // global clip; without one the engine keeps an object of its own.
    TimelineThread* globalClip = engine.Host().GlobalClip();
    ScriptObject* globalVars = globalClip ? engine.Host().VariablesOf(globalClip) : nullptr;
    if (globalVars) {
        engine.global = globalVars;
        engine.globalOwnedByHost = true;
        Pin(engine.global);
    } else {
        engine.global = NewObject(engine, -1);
        if (!engine.global) return false;
        Pin(engine.global);
        Release(engine.global);  // the pin keeps it
    }
    RegisterNative(engine, engine.global, NATIVE_REGISTRY_NAME, RegistryFunction, 0);
    ScriptValue v;
    SetNumber(v, NAN);
    SetMember(engine.global, NAN_TEXT, v);
    SetNumber(v, HUGE_VAL);
    SetMember(engine.global, INFINITY_TEXT, v);
    engine.clockOrigin = engine.Host().Milliseconds();
    engine.initialised = true;
    LoadBuiltinClassMovie(engine);
    return true;
}

void ShutdownScriptEngine(ScriptEngine& engine) {
    if (!engine.initialised) return;
    DestroyContexts(engine);
    engine.stack.Free();
    engine.literals.Clear();
    engine.decodedLists.Clear();
    engine.variableCache.Clear();
    engine.memberCache.Clear();
    engine.characterIndex.Clear();
    engine.requests.Clear();
    QueueFree(engine.mainQueue);
    if (engine.textClass) Unpin(engine.textClass);
    engine.textClass = nullptr;
    // An object of the engine's own may go with the pin and free what only
    // it holds; the host's global clip variables are gone already.
    if (engine.global && !engine.globalOwnedByHost) Unpin(engine.global);
    engine.global = nullptr;
    engine.globalOwnedByHost = false;
    FreeAllObjects(engine);
    TableDestroy(engine.objectRegistry);
    TableDestroy(engine.changedVariables);
    TableClear(engine.variableBindings);  // frees the owned names
    TableDestroy(engine.variableBindings);
    TableDestroy(engine.propertyNames);
    engine.initialised = false;
}

ScriptEngine::~ScriptEngine() {
    ShutdownScriptEngine(*this);
    DestroyContexts(*this);  // spare contexts of an engine never set up
}

int PropertyIndex(ScriptEngine& engine, const char* name) {
    // Property names are looked up without their leading underscore; a name that lacks it is no
    // property.
    if (!name || name[0] != '_') return -1;
    void* found = TableLookup(engine.propertyNames, name + 1);
    return found ? int(reinterpret_cast<intptr_t>(found)) - 1 : -1;
}

// ---- value stack ----

bool ValueStack::Grow() {
    uint64_t grown = capacity_ ? uint64_t(capacity_) * 2 : 128;
    if (grown > 0x10000000u) return false;
    auto* fresh = static_cast<ScriptValue*>(AllocBlock(size_t(grown) * sizeof(ScriptValue)));
    if (!fresh) return false;
    for (uint32_t i = 0; i < count_; i++) {
        new (&fresh[i]) ScriptValue(std::move(items_[i]));
        items_[i].~ScriptValue();
    }
    FreeBlock(items_);
    items_ = fresh;
    capacity_ = uint32_t(grown);
    return true;
}

void ValueStack::Free() {
    // Values are dropped top first, as pops would drop them.
    while (count_) DropTop();
    FreeBlock(items_);
    items_ = nullptr;
    capacity_ = 0;
}

void Push(ScriptEngine& engine, const ScriptValue& v) {
    ScriptValue copy;
    CopyValue(copy, v, true);
    PushMoved(engine, std::move(copy));
}

const ScriptValue& Peek(ScriptEngine& engine) {
    static const ScriptValue undefinedValue;
    uint32_t n = engine.stack.Count();
    return n ? engine.stack[n - 1] : undefinedValue;
}

bool Discard(ScriptEngine& engine) {
    ScriptValue v;
    return Pop(engine, v);
}

char* PopString(ScriptEngine& engine) {
    ScriptValue v;
    // The value leaves the stack before it is converted, since a conversion can run a script
    // method that uses the same stack.
    Pop(engine, v);
    return ToString(engine.Rules(), v);
}

double PopNumber(ScriptEngine& engine) {
    ScriptValue v;
    Pop(engine, v);
    return ToNumber(engine.Rules(), v);
}

}  // namespace qvz

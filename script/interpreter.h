// The action interpreter: a stack machine over (start, length) views of
// action lists, with execution contexts for frame actions, calls and
// constructor calls, constant pools, scope blocks and four registers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/engine.h"

namespace qvz {

// What an execution context runs: frame actions (the base context and the
// frames a script runs), a function call, or a constructor call.
enum ContextKind : uint8_t {
    CONTEXT_FRAME,
    CONTEXT_CALL,
    CONTEXT_CONSTRUCT,
};

constexpr int MAX_SCOPE_BLOCKS = 8;
constexpr int32_t RUN_DEPTH_LIMIT = 256;
constexpr uint32_t LONG_SCRIPT_MS = 15000;
// The long-script check runs each time the 16-bit action counter wraps.
constexpr uint64_t LONG_SCRIPT_CHECK_ACTIONS = 65536;
// Values a stack-supplied count may read beyond the stack before the
// operation fails as an allocation failure would.
constexpr uint32_t STACK_EXCESS_LIMIT = 65536;
// Arguments a call keeps in its context until a lookup can reach its
// arguments object; calls with more make the object at once.
constexpr int PENDING_ARGUMENT_LIMIT = 8;

struct ScopeBlock {
    ScriptValue object;
    uint32_t start = 0;
    uint32_t end = 0;
};

struct ExecutionContext {
    ScriptEngine* engine = nullptr;
    ExecutionContext* below = nullptr;  // the next spare one while unused
    ScriptQueue ownQueue;
    ScriptQueue* queue = nullptr;
    bool ownsQueue = false;
    TimelineThread* targetOverride = nullptr;
    bool overrideActive = false;
    TimelineThread* announcedClip = nullptr;
    ContextKind kind = CONTEXT_FRAME;
    ScriptObject* scope = nullptr;
    ConstantPool* pool = nullptr;
    ScopeBlock scopeBlocks[MAX_SCOPE_BLOCKS];
    int scopeDepth = 0;
    bool legacy = false;
    ScriptObject* function = nullptr;  // retained while its body runs
    bool exited = false;
    bool resumed = false;
    // A call's arguments while its arguments object is not made yet
    // (pendingArgumentCount >= 0); each value holds its own reference.
    ScriptValue pendingArguments[PENDING_ARGUMENT_LIMIT];
    int32_t pendingArgumentCount = -1;
    // The decoded form of the entry being run, held while it calls others
    // so that it resumes without being looked up again.
    DecodedList* decoded = nullptr;
    // A spare context's emptied scope object, pinned until the context's
    // next use takes it as its scope.
    ScriptObject* spareScope = nullptr;
};

// Makes the top context's pending arguments object when a lookup of
// `name` could reach it: the name holds the member's name, in any case.
void MakeArgumentsObjectFor(ScriptEngine& engine, const char* name);
inline void MakePendingArguments(ScriptEngine& engine, const char* name) {
    if (engine.contextTop && engine.contextTop->pendingArgumentCount >= 0) MakeArgumentsObjectFor(engine, name);
}
// The same for a name whose facts are known: most names need no scan.
inline void MakePendingArguments(ScriptEngine& engine, const char* name, const NameFacts& facts) {
    if (facts.mentionsArguments) MakePendingArguments(engine, name);
}
// Appends an action list of `length` bytes at `bytes` to the main queue.
bool QueueActions(ScriptEngine& engine, const uint8_t* bytes, uint32_t length, TimelineThread* clip);
// Cancels every queued or running list of the clip (it is being removed).
void CancelClipActions(ScriptEngine& engine, TimelineThread* clip);
void RunActions(ScriptEngine& engine, bool nested);
// True when it pushed a context (the caller then runs it). `sharedName`
// says that the name is a shared text, whose lookup facts are kept.
bool CallFunction(ScriptEngine& engine, ScriptObject* object, TimelineThread* clip, const char* name,
                  int32_t count, bool construct, bool sharedName = false);
// CallFunction followed by the nested run a pushed context needs.
void CallFunctionAndRun(ScriptEngine& engine, ScriptObject* object, TimelineThread* clip, const char* name,
                        int32_t count, bool construct);
void QueueURLRequest(ScriptEngine& engine, const RequestDescription& request);
// Takes the queued requests: host commands go to the engine's sink; the
// rest are returned (the caller frees them with FreeURLRequest).
URLRequest* ProcessQueuedRequests(ScriptEngine& engine);
void FreeURLRequest(URLRequest* request);
// Visits contexts' scopes, scope blocks and functions as collection roots.
void VisitContextRoots(ScriptEngine& engine, ObjectVisitor visit, void* arg);
// Destroys the running contexts and frees the spare ones.
void DestroyContexts(ScriptEngine& engine);

}  // namespace qvz

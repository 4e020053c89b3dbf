// The script state of a player: objects and their registries, the global
// object, the value stack, execution contexts and their queues, the run
// flags and limits and URL requests. One engine per player; the quality and
// the drag a script changes are the player's, reached through ClipHost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "script/clip_host.h"
#include "script/decoded_list.h"
#include "script/date_math.h"
#include "script/literal_cache.h"
#include "script/member_cache.h"
#include "script/object.h"
#include "script/property_table.h"
#include "script/text_helpers.h"
#include "script/value.h"
#include "script/value_stack.h"
#include "script/variable_cache.h"

namespace qvz {

class ScriptPrompt;
class SocketTable;
struct ExecutionContext;

// One action list to run: a (start, length) view into bytes that outlive the
// entry, with the clip that runs it. `position` moves as the list runs.
struct QueueEntry {
    const uint8_t* bytes = nullptr;
    uint32_t position = 0;
    uint32_t end = 0;
    TimelineThread* clip = nullptr;
    bool cancelled = false;
};

// A growable list of entries consumed front to back.
struct ScriptQueue {
    QueueEntry* entries = nullptr;
    uint32_t readIndex = 0;
    uint32_t writeIndex = 0;
    uint32_t capacity = 0;
};

bool QueueAppend(ScriptQueue& queue, const QueueEntry& entry);
void QueueReset(ScriptQueue& queue);
void QueueFree(ScriptQueue& queue);

// What a script asks to load or open, as borrowed texts; QueueURLRequest
// copies them.
struct RequestDescription {
    const char* url = nullptr;
    const char* window = nullptr;
    const char* data = nullptr;
    uint16_t flags = 0;
    ScriptObject* object = nullptr;
};

// A queued request: its own copies of the texts, and the object it loads
// into pinned until the request is freed (FreeURLRequest).
struct URLRequest {
    URLRequest* next = nullptr;
    OwnedText url;
    OwnedText window;
    OwnedText data;
    uint16_t flags = 0;
    ScriptObject* object = nullptr;

    URLRequest() = default;
    URLRequest(const URLRequest&) = delete;
    URLRequest& operator=(const URLRequest&) = delete;
    ~URLRequest() {
        if (object) Unpin(object);
    }
};

// The requests a run has queued, oldest first; what is still queued when
// the list goes is freed with it.
class URLRequestList {
public:
    URLRequestList() = default;
    URLRequestList(const URLRequestList&) = delete;
    URLRequestList& operator=(const URLRequestList&) = delete;
    ~URLRequestList() { Clear(); }

    void Append(URLRequest* request);
    // Hands the whole chain over (linked by `next`), leaving the list empty.
    URLRequest* TakeAll();
    void Clear();
    bool Empty() const { return first_ == nullptr; }

private:
    URLRequest* first_ = nullptr;
    URLRequest* last_ = nullptr;
};

// Receives host commands ("host:NAME" requests): the name and the argument.
class HostCommandSink {
public:
    virtual ~HostCommandSink() = default;
    virtual void HostCommand(const char* name, const char* argument) = 0;
};

// Calls conversion methods of objects through the interpreter.
class EngineMethodCaller : public MethodCaller {
public:
    explicit EngineMethodCaller(ScriptEngine& engine) : engine_(engine) {}
    void CallMethod(ScriptObject& object, const char* method, ScriptValue& out) override;

private:
    ScriptEngine& engine_;
};

// One native class: its id and the dispatcher that serves its methods (the
// method number arrives as the function's data word).
struct NativeClassEntry {
    int32_t classId;
    NativeCallback dispatcher;
};

// The host of engines that run without clips: every hook inert.
ClipHost& InertHost();

struct ScriptEngine {
    ClipHost* host = nullptr;
    // The native classes the registry function hands out.
    const NativeClassEntry* nativeClasses = nullptr;
    size_t nativeClassCount = 0;
    EngineMethodCaller methodCaller{*this};
    bool initialised = false;
    ScriptPrompt* prompt = nullptr;
    HostCommandSink* hostSink = nullptr;
    // The socket objects' connections; none until the host provides them.
    SocketTable* sockets = nullptr;

    PropertyTable objectRegistry;
    PropertyTable changedVariables;
    PropertyTable variableBindings;
    PropertyTable propertyNames;
    ScriptObject* global = nullptr;
    // The global object is the variables object of the host's global clip:
    // the host frees it with the clip's state, before the engine shuts down.
    bool globalOwnedByHost = false;
    int64_t lastCollection = 0;
    uint32_t collectThreshold = 0;
    bool collecting = false;

    ValueStack stack;
    LiteralCache literals;
    VariableCache variableCache;
    MemberCache memberCache;
    bool cacheMembers = true;  // off only to check that the cache changes nothing
    uint64_t shapeStamps = 0;  // the last shape stamp given to an object
    CharacterIndex characterIndex;  // positions in long double-byte texts
    // The class library's text constructor (pinned), whose objects for
    // method calls on texts the engine makes itself while it is the global
    // text class; off only to check that this changes nothing.
    ScriptObject* textClass = nullptr;
    bool nativeTextObjects = true;
    bool cacheVariables = true;  // off only to check that the cache changes nothing
    // Calls with few arguments make their arguments object only when a
    // lookup can reach it, and a method of a clip runs in that clip without
    // its path being resolved again when that would reach it anyway; off
    // only to check that this changes nothing.
    bool fastCalls = true;
    uint64_t memberVersion = 0;  // moves whenever any object gains or loses a member
    // Action lists run from their decoded instructions; off only to check
    // that decoding changes nothing.
    DecodedListCache decodedLists;
    bool decodedActions = true;

    ExecutionContext* contextTop = nullptr;
    ExecutionContext* spareContexts = nullptr;  // finished contexts kept for reuse
    uint32_t spareContextCount = 0;
    ScriptQueue mainQueue;
    int32_t runDepth = 0;
    bool abortScripts = false;
    bool scriptsEnabled = false;
    uint32_t runStartMs = 0;
    uint16_t actionCounter = 0;
    // The long-script limit in executed actions, where runs must give the
    // same result on every machine (headless); 0: the clock decides, after
    // LONG_SCRIPT_MS. Actions are counted from the run's start, or from
    // when the user last chose to go on, in steps of one check.
    uint64_t longScriptActions = 0;
    uint64_t actionsSinceRunStart = 0;
    bool strictConversions = false;
    bool loadingBuiltins = false;
    bool promptOpen = false;
    URLRequestList requests;
    uint32_t clockOrigin = 0;
    // The time of day and the zone the date class sees.
    LocalTimeRules localTime;

    ScriptEngine() = default;
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;
    ~ScriptEngine();

    // The host, or an inert one when there is none.
    ClipHost& Host() { return host ? *host : InertHost(); }
    // Conversion rules of the current context.
    Conversions Rules();
    bool Legacy() const;
};

// Sets up the registries, the property-name table and the global object
// with its number globals and the native registry function, and has the
// host load the built-in class movie into its global clip (ClipHost::
// LoadGlobalClip), whose frame-0 actions build the classes on the first
// run. False when memory runs out.
bool InitScriptEngine(ScriptEngine& engine, ClipHost* host);
// Destroys every object and the script state. Clips' variables objects
// (DeleteClipVariables) go first: they may hold the last references.
void ShutdownScriptEngine(ScriptEngine& engine);

// Value stack. A push that cannot grow the stack drops the value.
inline void PushMoved(ScriptEngine& engine, ScriptValue&& v) { engine.stack.Push(std::move(v)); }

// An empty stack gives undefined.
inline bool Pop(ScriptEngine& engine, ScriptValue& out) { return engine.stack.Pop(out); }

void Push(ScriptEngine& engine, const ScriptValue& v);
const ScriptValue& Peek(ScriptEngine& engine);
bool Discard(ScriptEngine& engine);
char* PopString(ScriptEngine& engine);
double PopNumber(ScriptEngine& engine);

int PropertyIndex(ScriptEngine& engine, const char* name);

}  // namespace qvz

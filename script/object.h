// Script objects: ordered members in a hashed table (and dense elements),
// prototype links, function objects (script definitions or native
// callbacks), and reference counts. Cycles are left to the collector (CollectGarbage in collector.h).
// Invariant: every object made by NewObject is in the engine's registry
// until it is destroyed; variables objects of clips are never counted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/property_table.h"
#include "script/value.h"

namespace qvz {

struct ScriptEngine;
struct TimelineThread;

constexpr uint8_t PF_HIDDEN = 0x01;
constexpr uint8_t PF_PERMANENT = 0x02;
constexpr uint8_t PF_READ_ONLY = 0x04;
constexpr uint8_t PF_ASSIGNED = 0x08;

// Prototype hops followed before a lookup gives up (a cycle would loop).
constexpr int PROTO_HOP_LIMIT = 256;

// Shared copy of a pool declaration's strings.
struct ConstantPool {
    uint32_t refCount = 1;
    uint32_t count = 0;
    const char** entries = nullptr;  // into `bytes`
    OwnedText bytes;
    char** shared = nullptr;  // each entry's shared text once pushed, else null
};

// Copies the payload of a pool declaration; the count is capped at the
// strings present. Null when memory runs out.
ConstantPool* NewConstantPool(const uint8_t* payload, size_t length);
void RetainPool(ConstantPool* pool);
// The shared text of entry `index` (< count), made on first use; null when
// the budget refuses. The pool keeps the reference.
char* PoolText(ConstantPool& pool, uint32_t index);
void ReleasePool(ConstantPool* pool);

struct MemberNode {
    ScriptValue value;
    MemberNode* prev = nullptr;
    MemberNode* next = nullptr;
    char* name = nullptr;  // follows the node in its block
    ScriptValue cachedObject;
    TableEntry entry;  // the node's link in its object's member table
    uint8_t flags = 0;
};

struct NativeCall {
    ScriptEngine* engine = nullptr;
    TimelineThread* clip = nullptr;
    int32_t count = 0;
    ScriptValue* arguments = nullptr;
    bool construct = false;
    ScriptValue result;
    ScriptValue thisValue;
    uint32_t data = 0;
};

// The elements "start" … "count - 1" of an object (names as IntegerText
// writes them), kept densely: each as a tag and a payload, without a node,
// a name or flags. They come after every member node in insertion order,
// and no node has one of their names. Storing an element next after the
// run extends it; anything else that needs them as nodes (a new node, a
// flag, a removal inside the run, a walk over the members) first turns
// them into nodes, in order.
struct ElementRun;

using NativeCallback = void (*)(NativeCall& call);
using Finalizer = void (*)(ScriptObject* object, uint32_t data);

struct ScriptObject {
    bool marked = false;
    ScriptEngine* engine = nullptr;
    TimelineThread* clip = nullptr;  // set for a clip's variables object
    MemberNode* first = nullptr;
    MemberNode* last = nullptr;
    ElementRun* elements = nullptr;  // the last members, when dense
    PropertyTable members;  // indexes the nodes through their own entries
    TableEntry* memberBuckets[8];  // the member table's first buckets
    TableEntry registryEntry;  // the object's link in the engine's registry
    // One bit per member name hash class (MemberMaskBit) of every member
    // stored since the object was last cleared: a lookup whose bit is clear
    // misses without searching. Removals leave bits set, so it only errs
    // toward searching.
    uint64_t memberMask = 0;
    // Drawn from the engine's stamps when the object is made and whenever a
    // member is added or removed, the object is cleared or its prototype
    // link is written: reads cached under one stamp stay right while it
    // holds (MemberCache).
    uint64_t shape = 0;
    uint32_t valueCount = 0;
    uint32_t pinCount = 0;
    int32_t arrayLength = -1;
    uint8_t* definition = nullptr;  // parameter count, names, body size, body
    size_t definitionLength = 0;
    ConstantPool* pool = nullptr;
    NativeCallback native = nullptr;
    Finalizer finalizer = nullptr;
    uint32_t data = 0;
    OwnedText boundName;

    bool IsClipVariables() const { return clip != nullptr; }
};

// Names equal ignoring case have equal StringHashes, so one bit serves both
// case regimes.
inline uint64_t MemberMaskBit(uint32_t hash) { return uint64_t(1) << ((hash * 0x9E3779B1u) >> 26); }

bool IsFunctionObject(const ScriptObject* object);

// A registered object with no members, retained by the caller (release it
// when done). Null when memory runs out.
ScriptObject* NewObject(ScriptEngine& engine, int32_t length);
// A new object stored in `out` (undefined on failure).
bool NewObjectValue(ScriptEngine& engine, int32_t length, ScriptValue& out);
// A clip's variables object: not registered, not counted.
ScriptObject* NewClipVariables(ScriptEngine& engine, TimelineThread* clip);
void DeleteClipVariables(ScriptObject* object);

void Retain(ScriptObject* object);
void Release(ScriptObject* object);
void Pin(ScriptObject* object);
void Unpin(ScriptObject* object);
void ClearObject(ScriptObject* object);
void DestroyObject(ScriptObject* object);

// The first member node, after the object's dense elements have become
// nodes (for walks over every member).
MemberNode* FirstMember(ScriptObject* object);
// Members, dense elements included.
uint32_t MemberCount(const ScriptObject* object);
// Calls `visit` with every object a dense element of `object` holds.
void VisitElementObjects(const ScriptObject* object, void (*visit)(ScriptObject* held, void* arg), void* arg);
MemberNode* FindMember(ScriptObject* object, const char* name);
// FindMember with the name's StringHash computed by the caller.
MemberNode* FindMemberHashed(ScriptObject* object, const char* name, uint32_t hash);
bool GetMember(ScriptEngine& engine, ScriptObject* object, const char* name, ScriptValue& out);
// GetMember with the name's StringHash computed by the caller.
bool GetMemberHashed(ScriptEngine& engine, ScriptObject* object, const char* name, uint32_t hash, ScriptValue& out);
// GetMember for a shared name, through the engine's member cache.
bool GetSharedMember(ScriptEngine& engine, ScriptObject* object, const char* sharedName, ScriptValue& out);
bool SetMember(ScriptObject* object, const char* name, const ScriptValue& value, bool assigned = false,
               uint8_t flags = 0);
bool SetMemberHashed(ScriptObject* object, const char* name, uint32_t hash, const ScriptValue& value,
                     bool assigned = false, uint8_t flags = 0);
bool DeleteMember(ScriptObject* object, const char* name);
void SetArrayLength(ScriptObject* object, int64_t length, bool storeMember);
void PushMemberNames(ScriptEngine& engine, ScriptObject* object);
void AttachClass(ScriptEngine& engine, ScriptObject* object, const char* className);
// A value referring to the object: a clip reference for a clip's variables
// object, an object value otherwise.
void SetObject(ScriptEngine& engine, ScriptValue& v, ScriptObject* object);
bool ValueToObject(ScriptEngine& engine, const ScriptValue& v, ScriptValue& out);
ScriptObject* ToObject(ScriptEngine& engine, ScriptValue& v);
void RegisterNative(ScriptEngine& engine, ScriptObject* object, const char* name, NativeCallback callback,
                    uint32_t data);

}  // namespace qvz

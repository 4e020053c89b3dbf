// A cache of variable reads: which member node a name reached through the
// scope chain, so that a read repeated in the same context finds it without
// walking the chain. Only reads that end at the context's own scope or at
// the target clip's variables object are kept, with nothing before them
// but plain objects, so no clip-tree lookup can come between; an entry is
// valid while the engine's member version is unchanged (every member added
// or removed anywhere moves it). Invariant: each slot holds one reference
// to its name, so a name's address names one text while it is cached.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvz {

struct ExecutionContext;
struct MemberNode;
struct ScriptObject;
struct TimelineThread;

// Everything a cached read depends on besides the members themselves.
struct VariableCacheKey {
    const char* name;  // a shared text
    const ExecutionContext* context;
    const ScriptObject* scope;
    const TimelineThread* target;
    bool caseSensitive;

    bool operator==(const VariableCacheKey&) const = default;
};

class VariableCache {
public:
    VariableCache() = default;
    VariableCache(const VariableCache&) = delete;
    VariableCache& operator=(const VariableCache&) = delete;
    ~VariableCache() { Clear(); }

    // The node and the object holding it, when the key was stored at this
    // member version.
    MemberNode* Find(const VariableCacheKey& key, uint64_t version, ScriptObject*& holder) const;
    void Store(const VariableCacheKey& key, uint64_t version, ScriptObject* holder, MemberNode* node);
    void Clear();

private:
    static constexpr size_t SLOTS = 64;
    struct Slot {
        VariableCacheKey key{};
        uint64_t version = 0;
        ScriptObject* holder = nullptr;
        MemberNode* node = nullptr;
    };
    static size_t SlotOf(const char* name);
    Slot slots_[SLOTS];
};

}  // namespace qvz

// A cache of member reads: which node a shared name reached from an object,
// on the object itself or up to MAX_HOPS prototype links above it, so that
// a read repeated on an unchanged object finds the node without hashing
// and searching. Every object carries a shape stamp drawn from one engine
// counter whenever a member is added to or removed from it, it is cleared,
// or its prototype link is written; an entry holds the stamps of the
// objects from the first to the holder and is valid while they all stand.
// Stamps are never reused, so an object made where a freed one lay can
// never pass for it. Invariant: each slot holds one reference to its name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvz {

struct MemberNode;
struct ScriptObject;

class MemberCache {
public:
    static constexpr int MAX_HOPS = 3;

    MemberCache() = default;
    MemberCache(const MemberCache&) = delete;
    MemberCache& operator=(const MemberCache&) = delete;
    ~MemberCache() { Clear(); }

    // What a read of `name` from `object` under the `rules` regime found
    // (its node and holder), when the cache knows; null otherwise.
    MemberNode* Find(const ScriptObject* object, const char* name, uint32_t rules, ScriptObject*& holder) const;
    // Remembers a read that reached `node` on chain[hops] from chain[0].
    void Store(ScriptObject* const* chain, int hops, const char* name, uint32_t rules, MemberNode* node);
    void Clear();

private:
    static constexpr size_t SLOTS = 256;
    struct Slot {
        const char* name = nullptr;  // a shared text, referenced
        uint32_t rules = 0;
        int hops = -1;
        ScriptObject* chain[MAX_HOPS + 1] = {};
        uint64_t shapes[MAX_HOPS + 1] = {};
        MemberNode* node = nullptr;
    };
    static size_t SlotOf(const ScriptObject* object, const char* name);
    Slot slots_[SLOTS];
};

}  // namespace qvz

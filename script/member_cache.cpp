// The member cache: one slot per (object, name) address class, replaced on
// a store.
#include "script/member_cache.h"

#include "script/object.h"
#include "script/shared_text.h"

namespace qvz {

size_t MemberCache::SlotOf(const ScriptObject* object, const char* name) {
    uint64_t a = uint64_t(reinterpret_cast<uintptr_t>(object)) ^ (uint64_t(reinterpret_cast<uintptr_t>(name)) << 7);
    return size_t((a * 0x9E3779B97F4A7C15ull) >> 40) & (SLOTS - 1);
}

MemberNode* MemberCache::Find(const ScriptObject* object, const char* name, uint32_t rules,
                              ScriptObject*& holder) const {
    const Slot& slot = slots_[SlotOf(object, name)];
    if (slot.hops < 0 || slot.chain[0] != object || slot.name != name || slot.rules != rules) return nullptr;
    // While each object keeps its stamp, its prototype link still holds the
    // next object of the chain, which is therefore alive.
    for (int i = 0; i <= slot.hops; i++)
        if (slot.chain[i]->shape != slot.shapes[i]) return nullptr;
    holder = slot.chain[slot.hops];
    return slot.node;
}

void MemberCache::Store(ScriptObject* const* chain, int hops, const char* name, uint32_t rules, MemberNode* node) {
    if (hops < 0 || hops > MAX_HOPS) return;
    Slot& slot = slots_[SlotOf(chain[0], name)];
    char* kept = ShareText(const_cast<char*>(name));
    ReleaseSharedText(const_cast<char*>(slot.name));
    slot.name = kept;
    slot.rules = rules;
    slot.hops = hops;
    for (int i = 0; i <= hops; i++) {
        slot.chain[i] = chain[i];
        slot.shapes[i] = chain[i]->shape;
    }
    slot.node = node;
}

void MemberCache::Clear() {
    for (Slot& slot : slots_) {
        ReleaseSharedText(const_cast<char*>(slot.name));
        slot = Slot();
    }
}

}  // namespace qvz

// The variable cache: one slot per name address class, replaced on a store.
#include "script/variable_cache.h"

#include "script/shared_text.h"

namespace qvz {

size_t VariableCache::SlotOf(const char* name) {
    uint64_t a = uint64_t(reinterpret_cast<uintptr_t>(name));
    // Takes high bits of the product, since aligned addresses differ little in their low bits. The
    // mask needs SLOTS to be a power of two.
    return size_t((a * 0x9E3779B97F4A7C15ull) >> 32) & (SLOTS - 1);
}

MemberNode* VariableCache::Find(const VariableCacheKey& key, uint64_t version, ScriptObject*& holder) const {
    const Slot& slot = slots_[SlotOf(key.name)];
    // The version is checked before the node is handed out, because a stale pointer may name a
    // removed member.
    if (!slot.node || slot.version != version || !(slot.key == key)) return nullptr;
    holder = slot.holder;
    return slot.node;
}

void VariableCache::Store(const VariableCacheKey& key, uint64_t version, ScriptObject* holder, MemberNode* node) {
    Slot& slot = slots_[SlotOf(key.name)];
    // Shared before the release, as the slot may already hold this same name.
    char* name = ShareText(const_cast<char*>(key.name));
    ReleaseSharedText(const_cast<char*>(slot.key.name));
    slot.key = key;
    slot.key.name = name;
    slot.version = version;
    slot.holder = holder;
    slot.node = node;
}

void VariableCache::Clear() {
    for (Slot& slot : slots_) {
        ReleaseSharedText(const_cast<char*>(slot.key.name));
        // Resetting the slot keeps a later Clear, such as the destructor's, from releasing the
        // name twice.
        slot = Slot();
    }
}

}  // namespace qvz

// The literal cache: one slot per address class, replaced on a miss.
#include "script/literal_cache.h"

#include <cstring>

#include "script/shared_text.h"

namespace qvz {

char* LiteralCache::Share(const char* at, size_t length) {
    if (length > LONGEST) return NewSharedText(at, length);
    uint64_t a = uint64_t(reinterpret_cast<uintptr_t>(at));
    Slot& slot = slots_[((a * 0x9E3779B97F4A7C15ull) >> 32) & (SLOTS - 1)];
    if (slot.at == at && SharedTextLength(slot.text) == length && std::memcmp(slot.text, at, length) == 0)
        return ShareText(slot.text);
    char* text = NewSharedText(at, length);
    if (!text) return nullptr;
    ReleaseSharedText(slot.text);
    slot.at = at;
    slot.text = ShareText(text);
    return text;
}

void LiteralCache::Clear() {
    for (Slot& slot : slots_) {
        ReleaseSharedText(slot.text);
        slot = Slot();
    }
}

}  // namespace qvz

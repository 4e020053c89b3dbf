// Shared texts of the string literals in action bytes, so that pushing a
// literal copies no characters. A direct-mapped table keyed by the
// literal's address; a hit is checked against the bytes themselves, so a
// buffer freed and reused at the same address never yields a stale text.
// Invariant: each slot holds one reference to its text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvz {

class LiteralCache {
public:
    LiteralCache() = default;
    LiteralCache(const LiteralCache&) = delete;
    LiteralCache& operator=(const LiteralCache&) = delete;
    ~LiteralCache() { Clear(); }

    // A new reference to a shared text holding the `length` bytes at `at`;
    // null when the budget refuses.
    char* Share(const char* at, size_t length);
    void Clear();

private:
    static constexpr size_t SLOTS = 256;
    // Longer literals are rare and not worth holding on to.
    static constexpr size_t LONGEST = 64;
    struct Slot {
        const char* at = nullptr;
        char* text = nullptr;
    };
    Slot slots_[SLOTS];
};

}  // namespace qvz

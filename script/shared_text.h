// Immutable, counted texts shared by values, constants and names. The
// zero-terminated characters follow a 16-byte header in one budgeted block,
// so a shared text reads as an ordinary `char*`. Invariant: the characters
// never change once made, and the block is freed with its last reference.
// The header also keeps the text's case-folded StringHash once computed,
// and whether any byte is 0x80 or above (only such a text can hold a
// double-byte character). The length is strlen's: no zero byte comes before
// the terminator.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvz {

struct SharedTextHeader {
    uint64_t lengthAndFlags;  // the length, and the flags below in the top bits
    uint32_t refs;
    uint32_t hash;  // StringHash of the characters once FACTS_KNOWN is set

    // Set once the hash and the separator flags have been worked out.
    static constexpr uint64_t FACTS_KNOWN = uint64_t(1) << 63;
    static constexpr uint64_t HAS_SLASH = uint64_t(1) << 62;
    static constexpr uint64_t HAS_COLON_OR_DOT = uint64_t(1) << 61;
    static constexpr uint64_t MENTIONS_ARGUMENTS = uint64_t(1) << 60;
    // Set once the bytes have been searched for one of 0x80 or above.
    static constexpr uint64_t BYTES_KNOWN = uint64_t(1) << 59;
    static constexpr uint64_t HAS_HIGH_BYTE = uint64_t(1) << 58;
    static constexpr uint64_t FLAGS =
        FACTS_KNOWN | HAS_SLASH | HAS_COLON_OR_DOT | MENTIONS_ARGUMENTS | BYTES_KNOWN | HAS_HIGH_BYTE;
};
static_assert(sizeof(SharedTextHeader) == 16, "the characters stay 16-byte aligned");

inline SharedTextHeader* HeaderOf(const char* text) {
    return reinterpret_cast<SharedTextHeader*>(const_cast<char*>(text)) - 1;
}

// One reference to a new text holding `length` bytes of `text` and a
// terminator; null when the budget refuses.
char* NewSharedText(const char* text, size_t length);
// The same for a zero-terminated text; null for a null text.
char* NewSharedText(const char* text);
// One reference to a new text holding `a` (`aLength` bytes) followed by `b`
// (`bLength` bytes) and a terminator; null when the budget refuses.
char* NewSharedJoin(const char* a, size_t aLength, const char* b, size_t bLength);
// Takes over a text made by NewText: copies it into a shared text and frees
// it. Null for a null text or when the budget refuses.
char* AdoptAsSharedText(char* text);
void FreeSharedTextBlock(char* text);

// Another reference to a shared text (null stays null).
inline char* ShareText(char* text) {
    if (text) HeaderOf(text)->refs++;
    return text;
}
inline void ReleaseSharedText(char* text) {
    if (text && --HeaderOf(text)->refs == 0) FreeSharedTextBlock(text);
}
inline size_t SharedTextLength(const char* text) {
    return size_t(HeaderOf(text)->lengthAndFlags & ~SharedTextHeader::FLAGS);
}

// What name lookups need to know of a name: its StringHash, whether it
// holds path separators, and whether it holds the arguments member's name
// in any case (only such a lookup can reach a call's arguments object).
struct NameFacts {
    uint32_t hash;
    bool hasSlash;
    bool hasColonOrDot;
    bool mentionsArguments;
};
bool MentionsArgumentsMember(const char* name);
NameFacts FactsOfText(const char* text);
void ComputeSharedTextFacts(const char* text);
// The facts of a shared text, worked out on first use and kept.
inline NameFacts SharedTextFacts(const char* text) {
    const SharedTextHeader* h = HeaderOf(text);
    if (!(h->lengthAndFlags & SharedTextHeader::FACTS_KNOWN)) ComputeSharedTextFacts(text);
    return NameFacts{h->hash, (h->lengthAndFlags & SharedTextHeader::HAS_SLASH) != 0,
                     (h->lengthAndFlags & SharedTextHeader::HAS_COLON_OR_DOT) != 0,
                     (h->lengthAndFlags & SharedTextHeader::MENTIONS_ARGUMENTS) != 0};
}

void FindSharedTextHighByte(const char* text);
// Whether a byte of the text is 0x80 or above, searched on first use and kept.
inline bool SharedTextHasHighByte(const char* text) {
    const SharedTextHeader* h = HeaderOf(text);
    if (!(h->lengthAndFlags & SharedTextHeader::BYTES_KNOWN)) FindSharedTextHighByte(text);
    return (h->lengthAndFlags & SharedTextHeader::HAS_HIGH_BYTE) != 0;
}

}  // namespace qvz

// Shared texts: one budgeted block each, header then characters.
#include "script/shared_text.h"

#include <cstring>
#include <new>

#include "geom/pool.h"
#include "script/names.h"
#include "script/property_table.h"
#include "script/value.h"

namespace qvz {

// The other makers of shared text here all end in this function, so the block layout and the
// header's starting state are set in one place.
char* NewSharedJoin(const char* a, size_t aLength, const char* b, size_t bLength) {
    // Lengths stay below the header's flag bits (and far beyond any budget).
    constexpr size_t LONGEST = size_t(1) << 57;
    // Each length is checked before the addition, so neither the sum nor the block size can wrap.
    if (aLength > LONGEST || bLength > LONGEST) return nullptr;
    size_t length = aLength + bLength;
    void* block = AllocBlock(sizeof(SharedTextHeader) + length + 1);
    if (!block) return nullptr;
    // The caller owns the one reference. All flags start clear, so the zero hash is not read as a
    // real one until FACTS_KNOWN is set.
    auto* header = new (block) SharedTextHeader{uint64_t(length), 1, 0};
    char* chars = reinterpret_cast<char*>(header + 1);
    if (aLength) std::memcpy(chars, a, aLength);
    if (bLength) std::memcpy(chars + aLength, b, bLength);
    chars[length] = 0;
    return chars;
}

char* NewSharedText(const char* text, size_t length) { return NewSharedJoin(text, length, nullptr, 0); }

char* NewSharedText(const char* text) { return text ? NewSharedText(text, std::strlen(text)) : nullptr; }

char* AdoptAsSharedText(char* text) {
    if (!text) return nullptr;
    char* shared = NewSharedText(text);
    // The original is freed even when the copy failed, so the caller must not touch `text` after a
    // null result.
    FreeBlock(text);
    return shared;
}

// The block begins at the header, 16 bytes before the characters, so that is the address to free.
void FreeSharedTextBlock(char* text) { FreeBlock(HeaderOf(text)); }

bool MentionsArgumentsMember(const char* name) {
    if (!name) return false;
    // Setting bit 5 folds a letter's case: a cheap filter before the compare.
    char first = char(ARGUMENTS_MEMBER[0] | 0x20);
    // Each position is tried, so the name is also found inside a longer path.
    for (; *name; name++)
        if (char(*name | 0x20) == first && StartsWithIgnoringCase(name, ARGUMENTS_MEMBER)) return true;
    return false;
}

NameFacts FactsOfText(const char* text) {
    NameFacts facts{StringHash(text), false, false, MentionsArgumentsMember(text)};
    for (const char* p = text; *p; p++) {
        if (*p == '/') facts.hasSlash = true;
        if (*p == ':' || *p == '.') facts.hasColonOrDot = true;
    }
    return facts;
}

void FindSharedTextHighByte(const char* text) {
    SharedTextHeader* h = HeaderOf(text);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + SharedTextLength(text);
    while (p < end && *p < 0x80) p++;
    // Stopping short of the end means a high byte was found: bytes 61 C3 62 stop at index 1 of 3,
    // setting both flags. BYTES_KNOWN is set either way, so a text without one is not searched
    // again.
    h->lengthAndFlags |= SharedTextHeader::BYTES_KNOWN | (p < end ? SharedTextHeader::HAS_HIGH_BYTE : 0);
}

void ComputeSharedTextFacts(const char* text) {
    NameFacts facts = FactsOfText(text);
    SharedTextHeader* h = HeaderOf(text);
    h->hash = facts.hash;
    // OR leaves the length and the high-byte flags in the same word intact.
    h->lengthAndFlags |= SharedTextHeader::FACTS_KNOWN;
    if (facts.hasSlash) h->lengthAndFlags |= SharedTextHeader::HAS_SLASH;
    if (facts.hasColonOrDot) h->lengthAndFlags |= SharedTextHeader::HAS_COLON_OR_DOT;
    if (facts.mentionsArguments) h->lengthAndFlags |= SharedTextHeader::MENTIONS_ARGUMENTS;
}

}  // namespace qvz

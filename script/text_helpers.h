// Text helpers of the opcodes and the built-in classes: code-page aware
// length and slicing (of shared texts through their kept length and a
// character index of long ones), integer text in a radix, and two address
// tests of the URL opcodes (with the numeric helpers and the random
// generator, which the opcodes call too). Text is bytes of the ANSI code
// page; under a double-byte code page a lead byte and the byte after it
// are one character.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geom/block_array.h"
#include "platform/font_codepage.h"
#include "script/number_helpers.h"
#include "script/random.h"
#include "script/string_builder.h"

namespace qvz {

// Bytes, or characters: a lead byte and the byte after it count once; a
// lead byte just before the end is a character of its own.
int64_t TextLength(const char* text, bool characters);
// Past n characters (or bytes), never past the end.
const char* AdvanceChars(const char* text, int64_t n, bool characters);
// A new string of `count` characters from `start`, both clamped to the
// text; null when memory runs out.
char* TextSlice(const char* text, int64_t start, int64_t count, bool characters);

// Character positions of the few long texts with double-byte characters
// that scripts index, so that walking one character by character costs
// the length of the text rather than its square. An entry keeps a
// reference to its text (which never changes), its character count and the
// byte offset of every CHARACTER_STEP-th character, made in one pass; only
// a double-byte code page reads them, and there is one such code page.
class CharacterIndex {
public:
    CharacterIndex() = default;
    CharacterIndex(const CharacterIndex&) = delete;
    CharacterIndex& operator=(const CharacterIndex&) = delete;
    ~CharacterIndex() { Clear(); }

    // Characters of a shared text under the current code page.
    int64_t Characters(const char* shared);
    // The byte offset of character `index` (0 ..) of a shared text, or
    // its length when there are fewer characters.
    size_t ByteOffset(const char* shared, int64_t index);
    void Clear();
    // Bytes walked to make entries since the index was made (a statistic:
    // a walk over one text costs its length once).
    uint64_t BytesIndexed() const { return bytesIndexed_; }

    // Shorter texts are walked: their walks cost no more than a lookup.
    static constexpr size_t SHORTEST_INDEXED = 256;
    static constexpr int64_t CHARACTER_STEP = 64;

private:
    struct Entry {
        char* text = nullptr;  // a reference, or null
        int64_t characters = 0;
        BlockArray<uint32_t> offsets;  // of characters 0, STEP, 2 STEP, …
    };
    // The entry of a text that gains from one, or null.
    Entry* EntryFor(const char* shared);
    static constexpr size_t ENTRIES = 4;
    Entry entries_[ENTRIES];
    size_t nextVictim_ = 0;
    uint64_t bytesIndexed_ = 0;
};

// The same for a string value's shared text, without measuring or copying
// more of it than the result needs; SharedTextSlice gives a shared text.
int64_t SharedTextCharacters(CharacterIndex& index, const char* shared, bool characters);
char* SharedTextSlice(CharacterIndex& index, const char* shared, int64_t start, int64_t count, bool characters);

// Leading white space, a sign and digits below the radix (2..36), in
// 32-bit arithmetic that wraps; trailing text is allowed. False (out
// untouched) without a digit or for a bad radix.
bool ParseIntegerPrefix(const char* text, int radix, int32_t& out);
// Writes the text of n in the radix (2..36; lower-case letters) into
// `out` (room for 34 bytes) and returns its length; 0 for a bad radix.
size_t FormatInteger(int32_t n, int radix, char* out);
// A new string ("" for a bad radix); null when memory runs out.
char* IntegerText(int32_t n, int radix);

bool NeedsRootSlash(const char* url);
bool HasNoDataScheme(const char* url);

}  // namespace qvz

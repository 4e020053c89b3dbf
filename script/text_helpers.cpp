// Code-page aware text length and slicing, integer text, and the address
// tests of the URL opcodes. Character walks never step over the terminator:
// a lead byte pairs only with a byte that is not 0.
#include "script/text_helpers.h"

#include <cstring>

#include "platform/font_codepage.h"
#include "script/names.h"
#include "script/shared_text.h"
#include "script/value.h"

namespace qvz {

// The byte length of the character at p (0 at the end).
static size_t CharBytes(const unsigned char* p, bool multibyte) {
    if (!*p) return 0;
    if (multibyte && IsLeadByte(*p) && p[1]) return 2;
    return 1;
}

// Without double-byte characters the length is the byte count, so only a multibyte code page pays
// for the character walk.
int64_t TextLength(const char* text, bool characters) {
    if (!characters || !IsMultibyteCodePage()) return int64_t(std::strlen(text));
    int64_t n = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; n++) p += CharBytes(p, true);
    return n;
}

// A count of zero or less returns the text pointer itself, and a count past the end stops on the
// terminator.
const char* AdvanceChars(const char* text, int64_t n, bool characters) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    bool multibyte = characters && IsMultibyteCodePage();
    for (; n > 0 && *p; n--) p += CharBytes(p, multibyte);
    return reinterpret_cast<const char*>(p);
}

char* TextSlice(const char* text, int64_t start, int64_t count, bool characters) {
    int64_t n = TextLength(text, characters);
    if (start < 0) start = 0;
    if (start > n) start = n;
    // A negative count means the rest of the text. Comparing with n - start avoids adding start
    // and count, which could overflow; with n 10, start 7 and count 5, the count becomes 3.
    if (count < 0 || count > n - start) count = n - start;
    const char* from = AdvanceChars(text, start, characters);
    const char* to = AdvanceChars(from, count, characters);
    return NewText(from, size_t(to - from));
}

// ---- character positions of shared texts ----

// Whether characters and bytes of a shared text may differ.
static bool MayHoldDoubleBytes(const char* shared, bool characters) {
    // Lead bytes are high bytes, so a text without any has one byte per character, and a character
    // index is then also a byte offset.
    return characters && IsMultibyteCodePage() && SharedTextHasHighByte(shared);
}

// Entries are matched by pointer, not by content. On a miss the slots are replaced in rotation,
// whatever their last use. The returned pointer holds only until a later miss reuses its slot.
// Null sends the callers back to a plain walk.
CharacterIndex::Entry* CharacterIndex::EntryFor(const char* shared) {
    size_t length = SharedTextLength(shared);
    // The upper bound keeps every offset within the 32 bits stored for it.
    if (length < SHORTEST_INDEXED || length > UINT32_MAX) return nullptr;
    for (Entry& e : entries_)
        if (e.text == shared) return &e;
    Entry& e = entries_[nextVictim_];
    nextVictim_ = (nextVictim_ + 1) % ENTRIES;
    ReleaseSharedText(e.text);
    // Cleared before the scan, so that a failed Push leaves a slot that matches no text and owns
    // no reference.
    e.text = nullptr;
    e.offsets.Clear();
    const auto* start = reinterpret_cast<const unsigned char*>(shared);
    const auto* p = start;
    int64_t n = 0;
    for (; *p; n++) {
        // Recorded before p moves on: a text of 130 characters gets the offsets of characters 0,
        // 64 and 128.
        if (n % CHARACTER_STEP == 0 && !e.offsets.Push(uint32_t(p - start))) return nullptr;
        p += CharBytes(p, true);
    }
    bytesIndexed_ += uint64_t(p - start);
    // The reference keeps the text alive, so its address cannot pass to another text while the
    // entry matches on it.
    e.text = ShareText(const_cast<char*>(shared));
    e.characters = n;
    return &e;
}

int64_t CharacterIndex::Characters(const char* shared) {
    if (Entry* e = EntryFor(shared)) return e->characters;
    return TextLength(shared, true);
}

size_t CharacterIndex::ByteOffset(const char* shared, int64_t index) {
    Entry* e = EntryFor(shared);
    if (!e) return size_t(AdvanceChars(shared, index, true) - shared);
    // Also covers the end of a slice: a text of 128 characters has two checkpoints, and index 128
    // would read a third.
    if (index >= e->characters) return SharedTextLength(shared);
    // Index 200 starts at checkpoint 3, character 192, and walks 8 characters from there.
    size_t checkpoint = e->offsets[size_t(index / CHARACTER_STEP)];
    const char* from = shared + checkpoint;
    return size_t(AdvanceChars(from, index % CHARACTER_STEP, true) - shared);
}

void CharacterIndex::Clear() {
    for (Entry& e : entries_) {
        ReleaseSharedText(e.text);
        e.text = nullptr;
        e.offsets.Free();
    }
}

int64_t SharedTextCharacters(CharacterIndex& index, const char* shared, bool characters) {
    if (!MayHoldDoubleBytes(shared, characters)) return int64_t(SharedTextLength(shared));
    return index.Characters(shared);
}

char* SharedTextSlice(CharacterIndex& index, const char* shared, int64_t start, int64_t count, bool characters) {
    int64_t n = SharedTextCharacters(index, shared, characters);
    if (start < 0) start = 0;
    if (start > n) start = n;
    if (count < 0 || count > n - start) count = n - start;
    // Start and count serve directly as bytes here, with no need for the index.
    if (!MayHoldDoubleBytes(shared, characters)) return NewSharedText(shared + start, size_t(count));
    size_t from = index.ByteOffset(shared, start);
    size_t to = index.ByteOffset(shared, start + count);
    return NewSharedText(shared + from, to - from);
}

static int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // Above the largest radix, so any other character, the terminator included, ends the digit
    // loop.
    return 99;
}

bool ParseIntegerPrefix(const char* text, int radix, int32_t& out) {
    if (radix < 2 || radix > 36 || !text) return false;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint32_t value = 0;
    const char* digits = p;
    // Unsigned arithmetic makes overflow wrap: "4294967295" in radix 10 gives -1.
    for (int d; (d = DigitValue(*p)) < radix; p++) value = value * uint32_t(radix) + uint32_t(d);
    if (p == digits) return false;
    out = int32_t(negative ? 0u - value : value);
    return true;
}

size_t FormatInteger(int32_t n, int radix, char* out) {
    if (radix < 2 || radix > 36) return 0;
    static const char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // The magnitude in unsigned arithmetic: -2^31 has no signed negation.
    uint32_t magnitude = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
    // Radix 2 needs the most digits, 32 for -2^31.
    char reversed[33];
    size_t count = 0;
    // Runs at least once, so that 0 gives "0". Digits come lowest first and are turned round
    // below.
    do {
        reversed[count++] = DIGITS[magnitude % uint32_t(radix)];
        magnitude /= uint32_t(radix);
    } while (magnitude);
    size_t length = 0;
    if (n < 0) out[length++] = '-';
    while (count) out[length++] = reversed[--count];
    out[length] = 0;
    return length;
}

char* IntegerText(int32_t n, int radix) {
    char digits[40];
    // A bad radix leaves digits unwritten, so only the returned length of 0 may be relied on.
    size_t length = FormatInteger(n, radix, digits);
    return NewText(digits, length);
}

bool NeedsRootSlash(const char* url) {
    const char* mark = std::strstr(url, "://");
    return mark && !std::strchr(mark + 3, '/');
}

bool HasNoDataScheme(const char* url) {
    while (*url && static_cast<unsigned char>(*url) <= 32) url++;
    const char* colon = std::strchr(url, ':');
    if (!colon) return false;
    size_t n = std::strlen(NO_DATA_SCHEME);
    // The length test rejects a longer scheme that merely begins with the same letters.
    return size_t(colon - url) == n && StartsWithIgnoringCase(url, NO_DATA_SCHEME);
}

}  // namespace qvz

// Helpers of the opcodes: number special values, random numbers, slicing,
// text building.
#include "script/text_helpers.h"

#include <cmath>
#include <cstring>

#include "geom/pool.h"
#include "script/names.h"
#include "script/value.h"

namespace qvz {

double NumberDivide(double a, double b) {
    if (b != 0 && !IsNaN(b)) return a / b;
    if (a != 0 && !IsNaN(a)) return a * HUGE_VAL;
    return NAN;
}

double NumberRemainder(double a, double b) {
    if (b != 0 && !IsNaN(b)) return std::fmod(a, b);
    return NAN;
}

namespace {
constexpr uint32_t RANDOM_TAP_MASK = 0x80000057u;
uint32_t randomState = 0;
uint32_t randomMask = 0;
}  // namespace

int32_t Random31(uint32_t clockMs) {
    if (randomState == 0) {
        randomState = (clockMs & 0x7FFFFFFF) ? (clockMs & 0x7FFFFFFF) : 1;
        randomMask = RANDOM_TAP_MASK;
    }
    randomState = (randomState & 1) ? (randomState >> 1) ^ randomMask : randomState >> 1;
    if (randomState == 0) randomState = 1;
    // Signed 32-bit arithmetic with wrap-around, done in unsigned.
    uint32_t x = randomState * 71u;
    auto sar = [](uint32_t v, int n) { return uint32_t(int32_t(v) >> n); };
    uint32_t a = ((x << 13) ^ x) - sar(x, 21);
    uint32_t b = ((((a * a * 15731u + 789221u) * a) - 771171059u) & 0x7FFFFFFFu) + a;
    uint32_t r = ((b << 13) ^ b) - sar(b, 21);
    return int32_t(r & 0x7FFFFFFF);
}

int32_t RandomBelow(int32_t n, uint32_t clockMs) { return n <= 0 ? 0 : Random31(clockMs) % n; }

bool IsLeadByte(unsigned char b) {
    (void)b;
    return false;
}

int64_t TextLength(const char* text, bool characters) {
    if (!characters) return int64_t(std::strlen(text));
    int64_t n = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; n++)
        p += IsLeadByte(*p) && p[1] ? 2 : 1;
    return n;
}

static const char* AdvanceChars(const char* text, int64_t n, bool characters) {
    if (!characters) return text + n;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (; n > 0 && *p; n--) {
        if (IsLeadByte(*p)) {
            if (!p[1]) break;
            p += 2;
        } else {
            p++;
        }
    }
    return reinterpret_cast<const char*>(p);
}

char* TextSlice(const char* text, int64_t start, int64_t count, bool characters) {
    int64_t n = TextLength(text, characters);
    if (start < 0) start = 0;
    if (start > n) start = n;
    if (count < 0 || count > n - start) count = n - start;
    const char* from = AdvanceChars(text, start, characters);
    const char* to = AdvanceChars(from, count, characters);
    return NewText(from, size_t(to - from));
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
    return size_t(colon - url) == n && StartsWithIgnoringCase(url, NO_DATA_SCHEME);
}

TextBuilderC::~TextBuilderC() { FreeBlock(bytes); }

void TextBuilderC::AddChar(char c) {
    if (length + 1 >= capacity) {
        size_t grown = capacity + 256;
        auto* fresh = static_cast<char*>(AllocBlock(grown));
        if (!fresh) return;
        if (length) std::memcpy(fresh, bytes, length);
        FreeBlock(bytes);
        bytes = fresh;
        capacity = grown;
    }
    bytes[length++] = c;
    bytes[length] = 0;
}

void TextBuilderC::Add(const char* text) {
    if (!text) return;
    while (*text) AddChar(*text++);
}

char* TextBuilderC::Take() {
    char* t = bytes;
    bytes = nullptr;
    length = capacity = 0;
    return t;
}

}  // namespace qvz

// Arithmetic, text and address helpers that the opcodes call: division and
// remainder with their special values, the random generator, byte and
// character slicing and a growable text builder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvz {

double NumberDivide(double a, double b);
double NumberRemainder(double a, double b);
// 0 .. 2^31-1; seeded from `clockMs` on first use.
int32_t Random31(uint32_t clockMs);
int32_t RandomBelow(int32_t n, uint32_t clockMs);

// Lead bytes are never met with a single-byte code page, the default.
bool IsLeadByte(unsigned char b);
int64_t TextLength(const char* text, bool characters);
// A new string (null when memory runs out).
char* TextSlice(const char* text, int64_t start, int64_t count, bool characters);

bool NeedsRootSlash(const char* url);
bool HasNoDataScheme(const char* url);

// A growable zero-terminated text; a failed growth drops what does not fit.
struct TextBuilderC {
    char* bytes = nullptr;
    size_t length = 0;
    size_t capacity = 0;

    TextBuilderC() = default;
    TextBuilderC(const TextBuilderC&) = delete;
    TextBuilderC& operator=(const TextBuilderC&) = delete;
    ~TextBuilderC();
    void AddChar(char c);
    void Add(const char* text);
    // The text, handed over; null when empty.
    char* Take();
};

}  // namespace qvz

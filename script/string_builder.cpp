// The string builder's growth: capacity doubles (at least 32 bytes), and
// its size is computed without overflow.
#include "script/string_builder.h"

#include <cstring>

#include "geom/pool.h"
#include "script/text_helpers.h"

namespace qvz {

namespace {
constexpr size_t FIRST_CAPACITY = 32;
// Bounding the needed size also bounds the doubling loop, so grown cannot wrap.
constexpr size_t MAX_CAPACITY = size_t(1) << 40;
}  // namespace

StringBuilder::~StringBuilder() { FreeBlock(bytes); }

void StringBuilder::AppendBytes(const char* text, size_t count) {
    if (!count) return;
    // One byte stays reserved for the terminator. With capacity 32 and length 30, one more byte
    // fits; two need 33 bytes and grow the buffer to 64.
    if (count >= capacity - length || !bytes) {
        size_t needed = length + count + 1;
        // The second test catches a sum that wrapped around; the text then stays as it was.
        if (needed > MAX_CAPACITY || needed <= length) return;
        size_t grown = capacity ? capacity : FIRST_CAPACITY;
        while (grown < needed) grown *= 2;
        auto* fresh = static_cast<char*>(AllocBlock(grown));
        if (!fresh) {
            // Keep what still fits in the old buffer.
            if (!bytes || capacity - length <= 1) return;
            count = capacity - length - 1;
        } else {
            if (length) std::memcpy(fresh, bytes, length);
            FreeBlock(bytes);
            bytes = fresh;
            capacity = grown;
        }
    }
    std::memcpy(bytes + length, text, count);
    length += count;
    bytes[length] = 0;
}

void StringBuilder::AppendByte(char c) { AppendBytes(&c, 1); }

void StringBuilder::AppendText(const char* text) {
    if (text) AppendBytes(text, std::strlen(text));
}

void StringBuilder::AppendInteger(int32_t n, int radix) {
    char digits[40];
    size_t count = FormatInteger(n, radix, digits);
    AppendBytes(digits, count);
}

// The caller must free the result. Resetting all three fields keeps the destructor away from it
// and lets the builder start again from empty.
char* StringBuilder::Take() {
    char* t = bytes;
    bytes = nullptr;
    length = capacity = 0;
    return t;
}

}  // namespace qvz

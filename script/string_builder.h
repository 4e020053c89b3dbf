// StringBuilder: a growable zero-terminated byte string for assembling
// texts. Capacity grows geometrically, so appending n bytes costs O(n).
// Invariant: whenever bytes is set, bytes[length] is 0 and length < capacity.
// A failed growth drops what does not fit; the text stays valid.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvz {

struct StringBuilder {
    char* bytes = nullptr;
    size_t length = 0;
    size_t capacity = 0;

    StringBuilder() = default;
    StringBuilder(const StringBuilder&) = delete;
    StringBuilder& operator=(const StringBuilder&) = delete;
    ~StringBuilder();

    void AppendByte(char c);
    void AppendText(const char* text);
    void AppendBytes(const char* text, size_t count);
    // The text of IntegerText(n, radix).
    void AppendInteger(int32_t n, int radix);
    // The text, handed over; null when nothing was appended.
    char* Take();
};

}  // namespace qvz

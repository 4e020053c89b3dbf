// Budgeted storage of the text subsystem: an owned zero-terminated byte
// string and a growable array of plain values, both drawn from AllocBlock.
// Every operation that allocates reports exhaustion by returning false and
// then leaves the object as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "geom/pool.h"

namespace qvz {

// Owns `length` bytes and a terminating zero, or nothing (null data).
class OwnedString {
public:
    OwnedString() = default;
    OwnedString(const OwnedString&) = delete;
    OwnedString& operator=(const OwnedString&) = delete;
    OwnedString(OwnedString&& other) noexcept { Swap(other); }
    OwnedString& operator=(OwnedString&& other) noexcept {
        if (this != &other) {
            Reset();
            Swap(other);
        }
        return *this;
    }
    ~OwnedString() { Reset(); }

    bool Assign(const char* bytes, size_t length) {
        char* copy = static_cast<char*>(AllocBlock(length + 1));
        if (!copy) return false;
        if (length) memcpy(copy, bytes, length);
        copy[length] = 0;
        Reset();
        data_ = copy;
        length_ = length;
        return true;
    }
    // Takes over an AllocBlock string of `length` bytes plus its zero.
    void Adopt(char* block, size_t length) {
        Reset();
        data_ = block;
        length_ = block ? length : 0;
    }
    char* Release() {
        char* block = data_;
        data_ = nullptr;
        length_ = 0;
        return block;
    }
    void Reset() {
        FreeBlock(data_);
        data_ = nullptr;
        length_ = 0;
    }
    // Sets a new length no longer than the current one (in-place rewriting).
    void Shorten(size_t length) {
        if (data_ && length <= length_) data_[length_ = length] = 0;
    }

    const char* CStr() const { return data_ ? data_ : ""; }
    char* Data() { return data_; }
    size_t Length() const { return length_; }
    bool Empty() const { return length_ == 0; }

private:
    void Swap(OwnedString& other) {
        char* d = data_;
        size_t n = length_;
        data_ = other.data_;
        length_ = other.length_;
        other.data_ = d;
        other.length_ = n;
    }

    char* data_ = nullptr;
    size_t length_ = 0;
};

// A growable array of trivially copyable values. Capacity grows to at least
// the requested count plus `step`, so appending one at a time is amortised.
template <typename T>
class GrowArray {
    static_assert(std::is_trivially_copyable_v<T>, "GrowArray holds plain values");

public:
    GrowArray() = default;
    GrowArray(const GrowArray&) = delete;
    GrowArray& operator=(const GrowArray&) = delete;
    ~GrowArray() { FreeBlock(items_); }

    int32_t Count() const { return count_; }
    T* Items() { return items_; }
    const T* Items() const { return items_; }
    T& operator[](int32_t i) { return items_[i]; }
    const T& operator[](int32_t i) const { return items_[i]; }

    bool Reserve(int64_t wanted, int32_t step) {
        if (wanted <= capacity_) return true;
        int64_t capacity = wanted + (step > 0 ? step : 1);
        if (capacity > INT32_MAX / int64_t(sizeof(T))) return false;
        T* grown = static_cast<T*>(AllocBlock(size_t(capacity) * sizeof(T)));
        if (!grown) return false;
        if (count_) memcpy(static_cast<void*>(grown), items_, size_t(count_) * sizeof(T));
        FreeBlock(items_);
        items_ = grown;
        capacity_ = int32_t(capacity);
        return true;
    }
    // Inserts n values at `at` (clamped to 0..count).
    bool Insert(int32_t at, const T* values, int32_t n, int32_t step) {
        if (n <= 0) return true;
        if (!Reserve(int64_t(count_) + n, step)) return false;
        at = at < 0 ? 0 : at > count_ ? count_ : at;
        memmove(static_cast<void*>(items_ + at + n), items_ + at, size_t(count_ - at) * sizeof(T));
        memcpy(static_cast<void*>(items_ + at), values, size_t(n) * sizeof(T));
        count_ += n;
        return true;
    }
    bool Append(const T& value, int32_t step) { return Insert(count_, &value, 1, step); }
    // Removes up to n values from `at`, clamped to the array.
    void Remove(int32_t at, int32_t n) {
        if (at < 0 || at >= count_ || n <= 0) return;
        if (n > count_ - at) n = count_ - at;
        memmove(static_cast<void*>(items_ + at), items_ + at + n, size_t(count_ - at - n) * sizeof(T));
        count_ -= n;
    }
    void Truncate(int32_t n) {
        if (n >= 0 && n < count_) count_ = n;
    }

private:
    T* items_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

}  // namespace qvz

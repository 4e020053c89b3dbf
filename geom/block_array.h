// Owned, growable arrays over the budgeted allocator: count and capacity in
// one holder, so no caller keeps a pointer/count/capacity triple by hand.
// Invariant: count <= capacity, and items holds capacity elements whenever
// capacity is non-zero. Growth that the budget refuses reports false and
// leaves the array as it was. Elements are trivially copyable plain records
// (moved by memcpy when the array grows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "geom/pool.h"

namespace qvz {

template <typename T>
class BlockArray {
    static_assert(std::is_trivially_copyable_v<T>, "BlockArray moves its elements with memcpy");

public:
    BlockArray() = default;
    BlockArray(const BlockArray&) = delete;
    BlockArray& operator=(const BlockArray&) = delete;
    BlockArray(BlockArray&& other) noexcept { Swap(other); }
    BlockArray& operator=(BlockArray&& other) noexcept {
        if (this != &other) {
            Free();
            Swap(other);
        }
        return *this;
    }
    ~BlockArray() { FreeBlock(items_); }

    // Room for at least `wanted` elements; false when the budget refuses.
    bool Reserve(size_t wanted) {
        if (wanted <= capacity_) return true;
        if (wanted > SIZE_MAX / sizeof(T)) return false;
        auto* grown = static_cast<T*>(AllocBlock(wanted * sizeof(T)));
        if (!grown) return false;
        if (count_) std::memcpy(static_cast<void*>(grown), items_, count_ * sizeof(T));
        FreeBlock(items_);
        items_ = grown;
        capacity_ = wanted;
        return true;
    }
    // Room for `extra` more elements, doubling so that n pushes cost O(n).
    bool ReserveMore(size_t extra) {
        if (extra > SIZE_MAX - count_) return false;
        size_t wanted = count_ + extra;
        if (wanted <= capacity_) return true;
        size_t doubled = capacity_ > SIZE_MAX / 2 ? SIZE_MAX : capacity_ * 2;
        return Reserve(wanted > doubled ? wanted : doubled) || Reserve(wanted);
    }
    bool Push(const T& item) {
        if (!ReserveMore(1)) return false;
        items_[count_++] = item;
        return true;
    }
    // Push that never allocates, for loops that must not: false when the
    // reserved room is full.
    bool PushWithinCapacity(const T& item) {
        if (count_ == capacity_) return false;
        items_[count_++] = item;
        return true;
    }
    // Sets the count to `n`, zeroing new elements; false when the budget refuses.
    bool Resize(size_t n) {
        if (!Reserve(n)) return false;
        if (n > count_) std::memset(static_cast<void*>(items_ + count_), 0, (n - count_) * sizeof(T));
        count_ = n;
        return true;
    }
    // Inserts `n` elements at `at` (at most the count), moving the rest up;
    // false (array unchanged) when the budget refuses.
    bool Insert(size_t at, const T* values, size_t n) {
        if (n == 0) return true;
        if (!ReserveMore(n)) return false;
        if (at > count_) at = count_;
        std::memmove(static_cast<void*>(items_ + at + n), items_ + at, (count_ - at) * sizeof(T));
        std::memcpy(static_cast<void*>(items_ + at), values, n * sizeof(T));
        count_ += n;
        return true;
    }
    // Removes up to `n` elements from `at`, clamped to the array.
    void Remove(size_t at, size_t n) {
        if (at >= count_) return;
        if (n > count_ - at) n = count_ - at;
        std::memmove(static_cast<void*>(items_ + at), items_ + at + n, (count_ - at - n) * sizeof(T));
        count_ -= n;
    }
    // Keeps the first `n` elements (nothing changes when there are fewer).
    void Truncate(size_t n) {
        if (n < count_) count_ = n;
    }
    void Pop() { --count_; }
    void Clear() { count_ = 0; }
    // Gives the memory back.
    void Free() {
        FreeBlock(items_);
        items_ = nullptr;
        count_ = capacity_ = 0;
    }

    T* Data() { return items_; }
    const T* Data() const { return items_; }
    size_t Count() const { return count_; }
    size_t Capacity() const { return capacity_; }
    bool Empty() const { return count_ == 0; }
    T& operator[](size_t i) { return items_[i]; }
    const T& operator[](size_t i) const { return items_[i]; }
    T& Back() { return items_[count_ - 1]; }
    T* begin() { return items_; }
    T* end() { return items_ + count_; }
    const T* begin() const { return items_; }
    const T* end() const { return items_ + count_; }

private:
    void Swap(BlockArray& other) {
        std::swap(items_, other.items_);
        std::swap(count_, other.count_);
        std::swap(capacity_, other.capacity_);
    }

    T* items_ = nullptr;
    size_t count_ = 0;
    size_t capacity_ = 0;
};

}  // namespace qvz

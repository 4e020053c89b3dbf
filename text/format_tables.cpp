// Format tables: linear search for an equal entry, then a copy at the end.
#include "text/format_tables.h"

#include <new>

namespace qvz {

namespace {

// Entries added at each growth, so the capacity runs 8, 16, 24 and so on.
constexpr int32_t FORMAT_TABLE_STEP = 8;

}  // namespace

RunFormatTable::~RunFormatTable() {
    // The entries were made by placement new, so each is destroyed by hand before the block goes.
    for (int32_t i = 0; i < count_; ++i) items_[i].~TextFormat();
    FreeBlock(items_);
}

int32_t RunFormatTable::IndexOf(const TextFormat& format) {
    for (int32_t i = 0; i < count_; ++i) {
        if (items_[i] == format) return i;
    }
    // This and a failed allocation both return before anything is changed, so the entries stay
    // usable.
    if (count_ >= FORMAT_TABLE_LIMIT) return -1;
    if (count_ == capacity_) {
        int32_t capacity = capacity_ + FORMAT_TABLE_STEP;
        auto* grown = static_cast<TextFormat*>(AllocBlock(size_t(capacity) * sizeof(TextFormat)));
        if (!grown) return -1;
        // The grown block is raw memory, so entries are copy-constructed into it in order, which
        // keeps the indices already given out valid.
        for (int32_t i = 0; i < count_; ++i) {
            new (&grown[i]) TextFormat(items_[i]);
            items_[i].~TextFormat();
        }
        FreeBlock(items_);
        items_ = grown;
        capacity_ = capacity;
    }
    new (&items_[count_]) TextFormat(format);
    return count_++;
}

int32_t ParagraphFormatTable::IndexOf(const ParagraphFormat& format) {
    for (int32_t i = 0; i < Count(); ++i) {
        if (items_[size_t(i)] == format) return i;
    }
    if (Count() >= FORMAT_TABLE_LIMIT || !items_.Push(format)) return -1;
    return Count() - 1;
}

}  // namespace qvz

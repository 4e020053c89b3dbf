// The run and paragraph formats of a field, shared by index from its cells.
// Entries are all different, are added and never removed while the field
// lives, and indices are 16-bit: a full table is exhaustion.
#pragma once

#include <cstdint>

#include "geom/block_array.h"
#include "text/text_format.h"

namespace qvz {

struct ParagraphFormat {
    int32_t alignment = 0;  // 0 left, 1 right, 2 centre
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t indent = 0;
    int32_t leading = 0;

    bool operator==(const ParagraphFormat&) const = default;
};

constexpr int32_t FORMAT_TABLE_LIMIT = 0x10000;

class RunFormatTable {
public:
    RunFormatTable() = default;
    RunFormatTable(const RunFormatTable&) = delete;
    RunFormatTable& operator=(const RunFormatTable&) = delete;
    ~RunFormatTable();

    // The index of an entry equal to `format`, added as a copy when there
    // is none; -1 when the table is full or memory runs out.
    int32_t IndexOf(const TextFormat& format);
    int32_t Count() const { return count_; }
    TextFormat* Items() { return items_; }
    TextFormat& operator[](int32_t i) { return items_[i]; }
    const TextFormat& operator[](int32_t i) const { return items_[i]; }

private:
    TextFormat* items_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

class ParagraphFormatTable {
public:
    int32_t IndexOf(const ParagraphFormat& format);
    int32_t Count() const { return int32_t(items_.Count()); }
    const ParagraphFormat& operator[](int32_t i) const { return items_[i]; }

private:
    BlockArray<ParagraphFormat> items_;
};

}  // namespace qvz

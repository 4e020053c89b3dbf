// Action lists decoded once into an instruction array: one instruction per
// record reached by stepping from the list's start (a function declaration
// steps over its body), with the record's position, the position after it,
// its payload, its load items made into values and its branch target as an
// instruction index. Invariant: the instructions' positions strictly
// increase and each one's `next` is what the byte reader computes for its
// record, so running an instruction is running its record; a list keeps a
// copy of the bytes it was decoded from, so a cache hit is always checked
// against the bytes themselves and a reused address never yields a stale list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/value.h"

namespace qvz {

class LiteralCache;

// One item of a load: a value made at decoding, a register, a pool entry
// (looked up when it runs, as the pool in force may change), or an item
// that yields no value (the previous value is pushed again).
enum LoadItemKind : uint8_t {
    ITEM_VALUE,
    ITEM_REGISTER,
    ITEM_POOL,
    ITEM_NOTHING,
};

struct LoadItem {
    LoadItemKind kind = ITEM_NOTHING;
    uint16_t index = 0;  // register number or pool index
    ScriptValue value;   // ITEM_VALUE: holds its own reference to a text
};

// Where a branch or a skipped block lands: outside the list (the list
// ends), or at a position that is no instruction's (the byte reader goes on
// from there).
constexpr uint32_t TARGET_OUTSIDE = UINT32_MAX;
constexpr uint32_t TARGET_UNALIGNED = UINT32_MAX - 1;

// What an instruction does: runs its record, ends the list (an end
// record, or the list's end reached), or hands over to the byte reader
// (a record that runs past the list, which the byte reader ends the list on).
enum InstructionKind : uint8_t {
    INSTRUCTION_RUN,
    INSTRUCTION_END,
    INSTRUCTION_BYTES,
};

struct Instruction {
    InstructionKind kind = INSTRUCTION_END;
    uint8_t op = 0;
    uint16_t length = 0;   // payload bytes
    uint32_t pos = 0;      // the record's first byte
    uint32_t next = 0;     // the position after the record
    uint32_t payload = 0;  // offset of the payload in the list's bytes
    // Branches: where the taken branch lands. Scope blocks: the position
    // after the block, where a skipped block lands.
    uint32_t targetPos = TARGET_OUTSIDE;
    uint32_t target = TARGET_OUTSIDE;  // the instruction at targetPos
    uint32_t firstItem = 0;  // loads: items [firstItem, firstItem + itemCount)
    uint32_t itemCount = 0;
    // A load whose last item is a literal text and whose next record reads
    // the variable of that name: the pair can run without pushing the name.
    bool loadsNameToRead = false;
    // A load of one number whose next record is a two-operand arithmetic
    // or comparison: the pair can run without pushing the number.
    bool loadsOperand = false;
};

// A decoded list. Counted: the cache holds one reference, and each run in
// progress holds one, so evicting a list that is running frees nothing.
struct DecodedList {
    uint32_t refs = 1;
    const uint8_t* bytes = nullptr;  // where it was decoded from
    uint32_t start = 0;
    uint32_t end = 0;
    uint8_t* copy = nullptr;  // bytes [start, end) as they were
    Instruction* instructions = nullptr;
    uint32_t count = 0;
    LoadItem* items = nullptr;
    uint32_t itemCount = 0;

    // The instruction at `pos`, or UINT32_MAX when no record starts there.
    uint32_t IndexAt(uint32_t pos) const;
};

void RetainDecodedList(DecodedList* list);
void ReleaseDecodedList(DecodedList* list);

// Decoded lists by where they start, a direct-mapped table that replaces a
// slot on a miss. Lists longer than LONGEST_LIST bytes are not decoded.
class DecodedListCache {
public:
    DecodedListCache() = default;
    DecodedListCache(const DecodedListCache&) = delete;
    DecodedListCache& operator=(const DecodedListCache&) = delete;
    ~DecodedListCache() { Clear(); }

    // A new reference to the list of bytes [start, end) of `bytes`, decoded
    // now unless cached; null when it is too long or the budget refuses.
    DecodedList* Find(const uint8_t* bytes, uint32_t start, uint32_t end, LiteralCache& literals);
    void Clear();

    static constexpr uint32_t LONGEST_LIST = 1u << 20;

private:
    static constexpr size_t SLOTS = 64;
    DecodedList* slots_[SLOTS] = {};
};

}  // namespace qvz

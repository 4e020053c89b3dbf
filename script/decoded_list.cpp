// Decoding action lists into instructions, and the cache that keeps them.
// The decoder frames records exactly as the byte reader does; where the
// byte reader would stop on a malformed record, the decoded list ends with
// an instruction that hands the rest back to it.
#include "script/decoded_list.h"

#include <cstring>
#include <new>

#include "format/opcodes.h"
#include "geom/pool.h"
#include "script/literal_cache.h"
#include "script/shared_text.h"

namespace qvz {

namespace {

uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }

// Past a zero-terminated string inside [p, end); null when it runs past end.
const uint8_t* SkipCString(const uint8_t* p, const uint8_t* end) {
    const void* zero = std::memchr(p, 0, size_t(end - p));
    return zero ? static_cast<const uint8_t*>(zero) + 1 : nullptr;
}

// The two-operand number opcodes whose result the in-place path computes.
bool IsArithmetic(uint8_t op) {
    return op == OP_NUM_SUM || op == OP_NUM_DIFFERENCE || op == OP_NUM_PRODUCT || op == OP_NUM_SAME ||
           op == OP_NUM_BELOW;
}

// Walks a list's records from `start`. The first pass only counts; the
// second (with arrays) fills them. Both take the same steps.
struct Decoder {
    const uint8_t* bytes;
    uint32_t end;
    LiteralCache& literals;
    Instruction* instructions = nullptr;
    LoadItem* items = nullptr;
    uint32_t count = 0;
    uint32_t itemCount = 0;
    bool failed = false;  // a literal's text could not be made
    // Texts made for this list's literals, by a hash of their characters:
    // equal literals share one text, so caches keyed by a name's address
    // see one name wherever the list spells it.
    static constexpr size_t TEXT_SLOTS = 64;
    char* texts[TEXT_SLOTS] = {};
    bool lastItemIsText = false;
    bool lastItemIsNumber = false;

    Instruction* Add() {
        Instruction* in = instructions ? &instructions[count] : nullptr;
        count++;
        return in;
    }
    void AddItem(LoadItemKind kind, uint16_t index = 0) {
        lastItemIsText = lastItemIsNumber = false;
        if (items) {
            items[itemCount].kind = kind;
            items[itemCount].index = index;
        }
        itemCount++;
    }
    ScriptValue* ItemValue() { return items ? &items[itemCount - 1].value : nullptr; }
    // A new reference to a text holding the literal, shared with an equal
    // literal met before; null when the budget refuses.
    char* LiteralText(const char* at, size_t length);

    void Walk(uint32_t start);
    // The items of a load, up to the first that runs past the payload (the
    // byte reader pushes nothing from there on).
    void Items(const uint8_t* p, const uint8_t* payloadEnd);
    // Where the record after a function declaration starts, or 0 when the
    // declaration is malformed (its handler then ends the list).
    uint32_t AfterDeclaration(const uint8_t* payload, uint32_t length, uint32_t next) const;
};

char* Decoder::LiteralText(const char* at, size_t length) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; i++) hash = (hash ^ uint8_t(at[i])) * 16777619u;
    char*& slot = texts[hash % TEXT_SLOTS];
    if (slot && SharedTextLength(slot) == length && std::memcmp(slot, at, length) == 0) return ShareText(slot);
    char* text = literals.Share(at, length);
    if (text && !slot) slot = text;  // the item's own reference keeps it alive
    return text;
}

void Decoder::Items(const uint8_t* p, const uint8_t* payloadEnd) {
    while (p < payloadEnd) {
        uint8_t type = *p++;
        size_t left = size_t(payloadEnd - p);
        switch (type) {
        case 0: {
            const uint8_t* after = SkipCString(p, payloadEnd);
            if (!after) return;
            AddItem(ITEM_VALUE);
            lastItemIsText = true;
            if (ScriptValue* v = ItemValue()) {
                char* text = LiteralText(reinterpret_cast<const char*>(p), size_t(after - p) - 1);
                if (!text) failed = true;
                SetSharedString(*v, text);
            }
            p = after;
            break;
        }
        case 1: {
            if (left < 4) return;
            uint32_t bits = ReadU32(p);
            float f;
            std::memcpy(&f, &bits, 4);
            AddItem(ITEM_VALUE);
            lastItemIsNumber = true;
            if (ScriptValue* v = ItemValue()) SetNumber(*v, double(f));
            p += 4;
            break;
        }
        case 2:
            AddItem(ITEM_VALUE);
            if (ScriptValue* v = ItemValue()) SetNull(*v);
            break;
        case 3: AddItem(ITEM_VALUE); break;  // undefined
        case 4:
            if (left < 1) return;
            if (*p < 4) AddItem(ITEM_REGISTER, *p);
            else AddItem(ITEM_NOTHING);
            p++;
            break;
        case 5:
            if (left < 1) return;
            AddItem(ITEM_VALUE);
            if (ScriptValue* v = ItemValue()) SetBoolean(*v, *p != 0);
            p++;
            break;
        case 6: {
            if (left < 8) return;
            // Two little-endian words, the high-order word first.
            uint64_t bits = uint64_t(ReadU32(p)) << 32 | ReadU32(p + 4);
            double d;
            std::memcpy(&d, &bits, 8);
            AddItem(ITEM_VALUE);
            lastItemIsNumber = true;
            if (ScriptValue* v = ItemValue()) SetNumber(*v, d);
            p += 8;
            break;
        }
        case 7: {
            if (left < 4) return;
            AddItem(ITEM_VALUE);
            lastItemIsNumber = true;
            if (ScriptValue* v = ItemValue()) SetNumber(*v, double(int32_t(ReadU32(p))));
            p += 4;
            break;
        }
        case 8:
        case 9: {
            size_t width = type == 8 ? 1 : 2;
            if (left < width) return;
            AddItem(ITEM_POOL, width == 1 ? p[0] : ReadU16(p));
            p += width;
            break;
        }
        default: AddItem(ITEM_NOTHING); break;
        }
    }
}

uint32_t Decoder::AfterDeclaration(const uint8_t* payload, uint32_t length, uint32_t next) const {
    const uint8_t* p = payload;
    const uint8_t* payloadEnd = payload + length;
    p = SkipCString(p, payloadEnd);
    if (!p || payloadEnd - p < 2) return 0;
    uint32_t params = ReadU16(p);
    p += 2;
    for (uint32_t i = 0; i < params && p; i++) p = SkipCString(p, payloadEnd);
    if (!p || payloadEnd - p < 2) return 0;
    uint64_t after = uint64_t(next) + ReadU16(p);
    return after > end ? 0 : uint32_t(after);
}

void Decoder::Walk(uint32_t start) {
    uint32_t pos = start;
    for (;;) {
        Instruction* in = Add();
        if (in) in->pos = pos;
        if (pos >= end || bytes[pos] == OP_END) {
            if (in) in->kind = INSTRUCTION_END;
            return;
        }
        uint8_t op = bytes[pos];
        uint32_t length = 0;
        uint32_t next = pos + 1;
        if (op >= 0x80) {
            if (uint64_t(pos) + 3 > end || uint64_t(pos) + 3 + ReadU16(bytes + pos + 1) > end) {
                if (in) in->kind = INSTRUCTION_BYTES;  // the byte reader ends the list there
                return;
            }
            length = ReadU16(bytes + pos + 1);
            next = pos + 3 + length;
        }
        const uint8_t* payload = bytes + next - length;
        if (in) {
            in->kind = INSTRUCTION_RUN;
            in->op = op;
            in->length = uint16_t(length);
            in->next = next;
            in->payload = next - length;
            in->firstItem = itemCount;
        }
        if (op == OP_VALUES_LOAD) {
            uint32_t before = itemCount;
            lastItemIsText = false;
            Items(payload, payload + length);
            uint8_t following = next < end ? bytes[next] : uint8_t(OP_END);
            if (in) {
                in->loadsNameToRead = itemCount > before && lastItemIsText && following == OP_VAR_READ;
                in->loadsOperand = itemCount == before + 1 && lastItemIsNumber && IsArithmetic(following);
            }
        }
        if (in) in->itemCount = itemCount - in->firstItem;
        if (in && (op == OP_BRANCH_ALWAYS || op == OP_BRANCH_WHEN_TRUE) && length >= 2) {
            int64_t target = int64_t(next) + int16_t(ReadU16(payload));
            in->targetPos = target < 0 || target >= end ? TARGET_OUTSIDE : uint32_t(target);
        }
        if (in && op == OP_SCOPE_ENTER && length >= 2) {
            uint64_t after = uint64_t(next) + ReadU16(payload);
            in->targetPos = after > end ? TARGET_OUTSIDE : uint32_t(after);
        }
        if (op == OP_FUNCTION_DECLARE) {
            next = AfterDeclaration(payload, length, next);
            if (!next) return;  // the list ends at this record
        }
        pos = next;
    }
}

// Turns each branch's target position into the index of its instruction.
void ResolveTargets(DecodedList& list) {
    for (uint32_t i = 0; i < list.count; i++) {
        Instruction& in = list.instructions[i];
        if (in.targetPos == TARGET_OUTSIDE) continue;
        uint32_t index = list.IndexAt(in.targetPos);
        in.target = index == UINT32_MAX ? TARGET_UNALIGNED : index;
    }
}

void FreeDecodedList(DecodedList* list) {
    for (uint32_t i = 0; i < list->itemCount; i++) list->items[i].~LoadItem();
    FreeBlock(list->items);
    FreeBlock(list->instructions);
    FreeBlock(list->copy);
    list->~DecodedList();
    FreeBlock(list);
}

DecodedList* Decode(const uint8_t* bytes, uint32_t start, uint32_t end, LiteralCache& literals) {
    Decoder counter{bytes, end, literals};
    counter.Walk(start);
    auto* list = static_cast<DecodedList*>(AllocBlock(sizeof(DecodedList)));
    if (!list) return nullptr;
    new (list) DecodedList();
    list->bytes = bytes;
    list->start = start;
    list->end = end;
    list->copy = static_cast<uint8_t*>(AllocBlock(end - start + 1));
    list->instructions = static_cast<Instruction*>(AllocBlock(sizeof(Instruction) * counter.count));
    list->items = counter.itemCount ? static_cast<LoadItem*>(AllocBlock(sizeof(LoadItem) * counter.itemCount)) : nullptr;
    if (!list->copy || !list->instructions || (counter.itemCount && !list->items)) {
        FreeDecodedList(list);
        return nullptr;
    }
    std::memcpy(list->copy, bytes + start, end - start);
    for (uint32_t i = 0; i < counter.count; i++) new (&list->instructions[i]) Instruction();
    for (uint32_t i = 0; i < counter.itemCount; i++) new (&list->items[i]) LoadItem();
    list->count = counter.count;
    list->itemCount = counter.itemCount;
    Decoder filler{bytes, end, literals, list->instructions, list->items};
    filler.Walk(start);
    if (filler.failed) {
        FreeDecodedList(list);
        return nullptr;
    }
    ResolveTargets(*list);
    return list;
}

bool Matches(const DecodedList* list, const uint8_t* bytes, uint32_t end) {
    return list && list->bytes == bytes && list->end == end &&
           std::memcmp(list->copy, bytes + list->start, end - list->start) == 0;
}

}  // namespace

uint32_t DecodedList::IndexAt(uint32_t pos) const {
    uint32_t low = 0, high = count;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (instructions[middle].pos < pos) low = middle + 1;
        else high = middle;
    }
    return low < count && instructions[low].pos == pos ? low : UINT32_MAX;
}

void RetainDecodedList(DecodedList* list) { list->refs++; }

void ReleaseDecodedList(DecodedList* list) {
    if (list && --list->refs == 0) FreeDecodedList(list);
}

DecodedList* DecodedListCache::Find(const uint8_t* bytes, uint32_t start, uint32_t end, LiteralCache& literals) {
    if (start >= end || end - start > LONGEST_LIST) return nullptr;
    uint64_t a = uint64_t(reinterpret_cast<uintptr_t>(bytes)) ^ end;
    DecodedList*& slot = slots_[((a * 0x9E3779B97F4A7C15ull) >> 32) & (SLOTS - 1)];
    if (Matches(slot, bytes, end) && slot->IndexAt(start) != UINT32_MAX) {
        RetainDecodedList(slot);
        return slot;
    }
    DecodedList* list = Decode(bytes, start, end, literals);
    if (!list) return nullptr;
    ReleaseDecodedList(slot);
    slot = list;
    RetainDecodedList(list);
    return list;
}

void DecodedListCache::Clear() {
    for (DecodedList*& slot : slots_) {
        ReleaseDecodedList(slot);
        slot = nullptr;
    }
}

}  // namespace qvz

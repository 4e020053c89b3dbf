// Chained hash tables for object members and the engine's registries.
#include "script/property_table.h"

#include <cstring>

#include "geom/pool.h"
#include "script/value.h"

namespace qvz {

// Rotates the hash left by four bits for each byte and mixes the byte in. Only ASCII a-z is
// folded, so "ab" and "AB" both give (0x41 << 4) ^ 0x42 = 0x452, while bytes above 0x7F count as
// they are.
uint32_t StringHash(const char* key) {
    uint32_t h = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(key); *p; p++) {
        uint32_t c = *p;
        if (c >= 'a' && c <= 'z') c -= 32;
        h = (h >> 28) ^ (h << 4) ^ c;
    }
    return h;
}

// Addresses are 16-byte aligned: mix the bits so that the low ones vary.
static uint32_t PointerHash(const void* key) {
    uint64_t a = uint64_t(reinterpret_cast<uintptr_t>(key));
    // The high half is taken because zero low bits of an address stay zero in the low bits of the
    // product.
    return uint32_t((a * 0x9E3779B97F4A7C15ull) >> 32);
}
static bool PointerEquals(const void* a, const void* b, bool) { return a == b; }
static void ReleaseNothing(void*, void*, bool) {}

static uint32_t TextHash(const void* key) { return StringHash(static_cast<const char*>(key)); }
static bool TextEquals(const void* a, const void* b, bool caseSensitive) {
    auto* x = static_cast<const char*>(a);
    auto* y = static_cast<const char*>(b);
    // Keys whose hashes agree are nearly always spelled alike: the library
    // compare settles those at once, and only the rest compare by case.
    const char* p = x;
    const char* q = y;
    while (*p && *p == *q) p++, q++;
    // The walk stops at the first difference or at the end of `x`, so equal bytes here mean that
    // both strings ended.
    if (*p == *q) return true;
    return !caseSensitive && EqualsIgnoringCase(x, y);
}
static void ReleaseTextKey(void* key, void*, bool ownsKeys) {
    if (ownsKeys) FreeText(static_cast<char*>(key));
}

const TableOps POINTER_KEYS = {PointerHash, PointerEquals, ReleaseNothing};
const TableOps STRING_KEYS = {TextHash, TextEquals, ReleaseTextKey};

// A request for 5 makes 8 buckets, and 0 or 1 makes one. The case and ownership flags other than
// `ownsBuckets` keep what the caller set.
bool TableInit(PropertyTable& t, const TableOps& ops, uint32_t requested) {
    uint32_t size = 1;
    while (size < requested && size < 0x40000000u) size *= 2;
    t.ops = &ops;
    t.ownsBuckets = true;
    t.count = 0;
    t.buckets = static_cast<TableEntry**>(AllocBlock(sizeof(TableEntry*) * size));
    t.size = t.buckets ? size : 0;
    if (t.buckets) std::memset(t.buckets, 0, sizeof(TableEntry*) * size);
    return t.buckets != nullptr;
}

void TableInitIn(PropertyTable& t, const TableOps& ops, TableEntry** storage, uint32_t size) {
    t.ops = &ops;
    t.count = 0;
    t.buckets = storage;
    t.size = size;
    t.ownsBuckets = false;
    std::memset(storage, 0, sizeof(TableEntry*) * size);
}

// The mask picks a bucket only because the size is a power of two: hash 0x452 in 8 buckets gives
// 0x452 & 7 = 2.
static TableEntry** ChainOf(const PropertyTable& t, uint32_t hash) { return &t.buckets[hash & (t.size - 1)]; }

void* TableLookup(const PropertyTable& t, const void* key) {
    return t.buckets ? TableLookupHashed(t, key, t.ops->hash(key)) : nullptr;
}

void* TableLookupHashed(const PropertyTable& t, const void* key, uint32_t hash) {
    if (!t.buckets) return nullptr;
    for (TableEntry* e = *ChainOf(t, hash); e; e = e->next)
        if (e->hash == hash && t.ops->equals(e->key, key, t.caseSensitive)) return e->value;
    return nullptr;
}

// Relinks the entries rather than copying them, so entries embedded in other objects stay where
// they are. With 8 buckets, hashes 3 and 11 share bucket 3; with 16 they part. When the size limit
// or memory forbids growth, the table goes on working with longer chains.
static void Grow(PropertyTable& t) {
    uint64_t newSize = uint64_t(t.size) * 2;
    if (newSize > 0x40000000u) return;
    auto* fresh = static_cast<TableEntry**>(AllocBlock(sizeof(TableEntry*) * newSize));
    if (!fresh) return;
    std::memset(fresh, 0, sizeof(TableEntry*) * newSize);
    for (uint32_t i = 0; i < t.size; i++) {
        TableEntry* e = t.buckets[i];
        while (e) {
            TableEntry* next = e->next;
            TableEntry** chain = &fresh[e->hash & (newSize - 1)];
            e->next = *chain;
            *chain = e;
            e = next;
        }
    }
    // The first buckets may be the caller's storage, which must not be freed here.
    if (t.ownsBuckets) FreeBlock(t.buckets);
    t.buckets = fresh;
    t.size = uint32_t(newSize);
    t.ownsBuckets = true;
}

bool TableInsert(PropertyTable& t, void* key, void* value) {
    return t.buckets && TableInsertHashed(t, key, value, t.ops->hash(key));
}

bool TableInsertHashed(PropertyTable& t, void* key, void* value, uint32_t hash) {
    if (!t.buckets) return false;
    TableEntry** chain = ChainOf(t, hash);
    bool stored = false;
    for (TableEntry* e = *chain; e; e = e->next) {
        if (e->hash == hash && t.ops->equals(e->key, key, t.caseSensitive)) {
            // The old key is released before the new one is stored, so a table owning its keys
            // must not be handed the very pointer it already holds.
            t.ops->release(e->key, e->value, t.ownsKeys);
            e->key = key;
            e->value = value;
            stored = true;
            break;
        }
    }
    if (!stored) {
        auto* e = static_cast<TableEntry*>(AllocBlock(sizeof(TableEntry)));
        if (!e) return false;
        *e = {*chain, key, value, hash};
        *chain = e;
        t.count++;
    }
    // Growth comes after the entry is in place, so its failure doesn't fail the insert. With 8
    // buckets the fourth entry triggers it.
    if (t.count >= t.size / 2) Grow(t);
    return true;
}

// Does not look for an equal key: a duplicate would hide the older entry from lookups. The chain
// points into the caller's memory, so the entry must neither move nor be freed while linked.
bool TableLink(PropertyTable& t, TableEntry* entry, void* key, void* value, uint32_t hash) {
    if (!t.buckets) return false;
    TableEntry** chain = ChainOf(t, hash);
    *entry = {*chain, key, value, hash};
    *chain = entry;
    t.count++;
    if (t.count >= t.size / 2) Grow(t);
    return true;
}

// Finds the chain by the hash stored in the entry, which must be unchanged since linking. Nothing
// is released, and an entry not in the chain leaves the table as it was.
void TableUnlink(PropertyTable& t, TableEntry* entry) {
    if (!t.buckets) return;
    for (TableEntry** link = ChainOf(t, entry->hash); *link; link = &(*link)->next) {
        if (*link == entry) {
            *link = entry->next;
            t.count--;
            return;
        }
    }
}

void TableRemove(PropertyTable& t, const void* key) {
    if (!t.buckets) return;
    uint32_t hash = t.ops->hash(key);
    for (TableEntry** link = ChainOf(t, hash); *link; link = &(*link)->next) {
        TableEntry* e = *link;
        if (e->hash == hash && t.ops->equals(e->key, key, t.caseSensitive)) {
            *link = e->next;
            // `key` may be the stored key itself, so it is not read after this release.
            t.ops->release(e->key, e->value, t.ownsKeys);
            if (t.ownsEntries) FreeBlock(e);
            t.count--;
            return;
        }
    }
}

static void FreeEntries(PropertyTable& t, bool release) {
    if (!t.buckets || t.count == 0) return;
    for (uint32_t i = 0; i < t.size; i++) {
        TableEntry* e = t.buckets[i];
        while (e) {
            // Read first, because the release or the free below may end the entry's memory.
            TableEntry* next = e->next;
            if (release) t.ops->release(e->key, e->value, t.ownsKeys);
            if (t.ownsEntries) FreeBlock(e);
            e = next;
        }
        t.buckets[i] = nullptr;
    }
    t.count = 0;
}

// Keeps the buckets at their grown size for reuse.
void TableClear(PropertyTable& t) { FreeEntries(t, true); }

// `fn` must not remove other entries, since the saved next one could be among them, nor add any,
// since growing replaces the buckets during the walk.
void TableForEach(const PropertyTable& t, void (*fn)(void* value, void* arg), void* arg) {
    if (!t.buckets || t.count == 0) return;
    for (uint32_t i = 0; i < t.size; i++)
        for (TableEntry* e = t.buckets[i]; e;) {
            TableEntry* next = e->next;  // fn may remove the entry it is given
            fn(e->value, arg);
            e = next;
        }
}

// Frees entries without calling `release`, so owned keys need a TableClear first. Afterwards the
// table is inert: lookups miss and inserts return false until it is initialised again.
void TableDestroy(PropertyTable& t) {
    FreeEntries(t, false);
    if (t.ownsBuckets) FreeBlock(t.buckets);
    t.buckets = nullptr;
    t.size = 0;
    t.ownsBuckets = true;
}

}  // namespace qvz

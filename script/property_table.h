// A chained hash table with pluggable key operations: pointer keys (identity)
// or string keys whose hash ignores ASCII case, so a case-sensitive compare
// still finds its key in the same chain. Each entry keeps its key's hash, so
// a lookup compares keys only when the hashes agree and growing never hashes
// again. Bucket counts are powers of two; new entries go to the head of their
// chain; the table doubles when it becomes half full. A table whose entries
// are its callers' (ownsEntries false) links and unlinks them but never
// allocates or frees one: the objects it indexes embed their entries.
#pragma once

#include <cstdint>

namespace qvz {

struct TableOps {
    uint32_t (*hash)(const void* key);
    bool (*equals)(const void* stored, const void* key, bool caseSensitive);
    void (*release)(void* key, void* value, bool ownsKeys);
};

extern const TableOps POINTER_KEYS;
extern const TableOps STRING_KEYS;

uint32_t StringHash(const char* key);

struct TableEntry {
    TableEntry* next;
    void* key;
    void* value;
    uint32_t hash;
};

struct PropertyTable {
    const TableOps* ops = &POINTER_KEYS;
    uint32_t count = 0;
    uint32_t size = 0;  // buckets, a power of two (0 when inert)
    TableEntry** buckets = nullptr;
    bool caseSensitive = false;
    bool ownsKeys = false;
    bool ownsBuckets = true;  // false while the buckets are the caller's storage
    bool ownsEntries = true;  // false when every entry is linked by TableLink
};

// Makes at least `size` buckets (rounded up to a power of two). False when
// the bucket array cannot be allocated (the table then stays inert).
bool TableInit(PropertyTable& t, const TableOps& ops, uint32_t size);
// Starts with `size` (a power of two) buckets in the caller's storage, which
// must outlive the table; growing moves the buckets to memory of their own.
void TableInitIn(PropertyTable& t, const TableOps& ops, TableEntry** storage, uint32_t size);
void* TableLookup(const PropertyTable& t, const void* key);
// Replaces an existing entry (releasing its old key and value). False when
// a new entry cannot be allocated.
bool TableInsert(PropertyTable& t, void* key, void* value);
// The same with the key's hash (`t.ops->hash`) computed by the caller, for
// keys looked up in several tables or twice in one.
void* TableLookupHashed(const PropertyTable& t, const void* key, uint32_t hash);
bool TableInsertHashed(PropertyTable& t, void* key, void* value, uint32_t hash);
// Links an entry the caller owns, for a key not in the table; it stays
// the caller's memory. False when the table is inert.
bool TableLink(PropertyTable& t, TableEntry* entry, void* key, void* value, uint32_t hash);
// Unlinks that very entry (found by identity, not by key).
void TableUnlink(PropertyTable& t, TableEntry* entry);
void TableRemove(PropertyTable& t, const void* key);
void TableClear(PropertyTable& t);
void TableForEach(const PropertyTable& t, void (*fn)(void* value, void* arg), void* arg);
void TableDestroy(PropertyTable& t);

}  // namespace qvz

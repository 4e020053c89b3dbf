// A string-keyed hash table from names to dictionary entries, used for the
// export and font tables. Keys compare ignoring ASCII case; a key is either
// borrowed (a name inside the movie buffer) or an owned copy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geom/block_array.h"

namespace qvz {

struct CharacterEntry;

class NameTable {
public:
    NameTable() = default;
    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;
    ~NameTable() { Clear(); }

    CharacterEntry* Find(const char* key) const;
    // Inserts `key`; an existing key keeps its entry unless `replace`.
    // `copyKey` stores an owned copy. False when memory is exhausted.
    bool Insert(const char* key, CharacterEntry* value, bool replace, bool copyKey);
    // Removes every key whose entry is `value`.
    void RemoveValue(const CharacterEntry* value);
    void Clear();

private:
    struct Node {
        Node* next;
        const char* key;
        CharacterEntry* value;
        uint32_t hash;
        bool ownsKey;
    };
    Node* FindNode(const char* key, uint32_t hash) const;
    bool Grow();
    static void FreeNode(Node* node);

    BlockArray<Node*> buckets_;  // a power of two of chains, or none yet
    size_t count_ = 0;
};

// ASCII case-insensitive comparison and hash of zero-terminated names.
bool NamesEqual(const char* a, const char* b);
uint32_t NameHash(const char* name);

}  // namespace qvz

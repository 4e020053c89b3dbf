// Chained hash table over names. Invariant: a node sits in bucket
// (hash & (bucket count - 1)) and the bucket count is a power of two.
#include "core/name_table.h"

#include <utility>

#include "geom/owned_text.h"
#include "geom/pool.h"

namespace qvz {

namespace {

// Must be a power of two: buckets are picked by masking with the count minus one, and doubling
// keeps that true.
constexpr size_t INITIAL_BUCKETS = 16;

uint32_t LowerAscii(uint32_t c) {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

}  // namespace

// If one name is shorter, its zero meets a nonzero byte and the loop ends there, so neither name
// is read past its end.
bool NamesEqual(const char* a, const char* b) {
    for (;; a++, b++) {
        uint32_t ca = LowerAscii(uint8_t(*a));
        if (ca != LowerAscii(uint8_t(*b))) return false;
        if (ca == 0) return true;
    }
}

// FNV-1a over the folded bytes. It must fold case exactly as NamesEqual does, or equal names would
// land in different buckets.
uint32_t NameHash(const char* name) {
    uint32_t hash = 2166136261u;
    for (; *name; name++) hash = (hash ^ LowerAscii(uint8_t(*name))) * 16777619u;
    return hash;
}

NameTable::Node* NameTable::FindNode(const char* key, uint32_t hash) const {
    // A table without buckets has no valid mask.
    if (buckets_.Empty()) return nullptr;
    for (Node* node = buckets_[hash & (buckets_.Count() - 1)]; node; node = node->next)
        if (node->hash == hash && NamesEqual(node->key, key)) return node;
    return nullptr;
}

CharacterEntry* NameTable::Find(const char* key) const {
    Node* node = FindNode(key, NameHash(key));
    return node ? node->value : nullptr;
}

bool NameTable::Grow() {
    size_t newCount = buckets_.Empty() ? INITIAL_BUCKETS : buckets_.Count() * 2;
    BlockArray<Node*> grown;
    // Nothing has been relinked yet, so a failure leaves the old table usable.
    if (!grown.Resize(newCount)) return false;  // every chain empty
    for (Node* node : buckets_) {
        while (node) {
            Node* next = node->next;
            // Nodes are relinked, not copied. Going from 16 to 32 buckets, a node with hash 53
            // moves from bucket 5 to bucket 21.
            Node*& bucket = grown[node->hash & (newCount - 1)];
            node->next = bucket;
            bucket = node;
            node = next;
        }
    }
    buckets_ = std::move(grown);
    return true;
}

bool NameTable::Insert(const char* key, CharacterEntry* value, bool replace, bool copyKey) {
    uint32_t hash = NameHash(key);
    if (Node* existing = FindNode(key, hash)) {
        if (replace) existing->value = value;
        return true;
    }
    // Grows at two names per bucket, so 16 buckets double on the 33rd new name. A failed growth is
    // tolerated while buckets exist; the chains just get longer.
    if ((buckets_.Empty() || count_ >= buckets_.Count() * 2) && !Grow() && buckets_.Empty()) return false;
    auto* node = static_cast<Node*>(AllocBlock(sizeof(Node)));
    if (!node) return false;
    // A borrowed key must outlive its node, because only the pointer is stored.
    const char* storedKey = key;
    if (copyKey) {
        storedKey = NewText(key);
        if (!storedKey) {
            FreeBlock(node);
            return false;
        }
    }
    Node*& bucket = buckets_[hash & (buckets_.Count() - 1)];
    *node = Node{bucket, storedKey, value, hash, copyKey};
    bucket = node;
    count_++;
    return true;
}

void NameTable::FreeNode(Node* node) {
    if (node->ownsKey) FreeBlock(const_cast<char*>(node->key));
    FreeBlock(node);
}

void NameTable::RemoveValue(const CharacterEntry* value) {
    for (Node*& chain : buckets_) {
        // link addresses the pointer that leads to the current node, so the chain head needs no
        // special case. After a removal it stays put, as it already leads to the next node.
        Node** link = &chain;
        while (*link) {
            Node* node = *link;
            if (node->value == value) {
                *link = node->next;
                FreeNode(node);
                count_--;
            } else {
                link = &node->next;
            }
        }
    }
}

void NameTable::Clear() {
    for (Node* node : buckets_) {
        while (node) {
            Node* next = node->next;
            FreeNode(node);
            node = next;
        }
    }
    // Returns to the state without buckets, from which Insert can start again.
    buckets_.Free();
    count_ = 0;
}

}  // namespace qvz

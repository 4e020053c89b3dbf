// Entry storage for the character dictionary: chained lookup with alias
// following, creation, deferred freeing of dropped entries, and the export
// and font tables.
#include "core/character_dictionary.h"

#include <cstring>
#include <new>

#include "core/display_list.h"
#include "core/movie_root.h"
#include "core/stage_hooks.h"

namespace qvz {

// Entries sit in 128 chains picked by the low seven bits of the id, each built in place in a block
// of entryPool. Drop moves an entry from its chain to the dropped list by reusing its next link,
// so FreeAll meets it once, in one list or the other. Find looks through import aliases, while
// FindLocal, Create and Drop work on this movie's own ids. FindFont and RegisterFontName build the
// same key, a style byte followed by the name, so they must change together.
CharacterDictionary::CharacterDictionary() = default;

// Hooks of their own, else those of the movie's display list.
StageHooks& CharacterDictionary::Hooks() const {
    if (hooks) return *hooks;
    if (movie && movie->displayList) return movie->displayList->Hooks();
    return InertStageHooks();
}

CharacterEntry* CharacterDictionary::FindLocal(uint32_t id) const {
    id &= 0xFFFF;
    for (CharacterEntry* entry = chains[id & 0x7F]; entry; entry = entry->next)
        if (entry->id == id) return entry;
    return nullptr;
}

CharacterEntry* CharacterDictionary::Find(uint32_t id) const {
    CharacterEntry* entry = FindLocal(id);
    // The limit is tested before each step: eight aliases in a row are followed, and a ninth gives
    // null, which also ends a circular import. An alias that names nothing yields null as well.
    for (int hops = 0; entry && entry->kind == KIND_IMPORTED; hops++) {
        if (hops == MAX_ALIAS_HOPS) return nullptr;
        entry = entry->aliasOf;
    }
    return entry;
}

CharacterEntry* CharacterDictionary::Create(uint32_t id) {
    id &= 0xFFFF;
    // An id in use keeps its first definition; it can be defined anew only after Drop has taken
    // the entry out of the chain.
    if (FindLocal(id)) return nullptr;
    void* block = PoolAlloc(entryPool);
    if (!block) return nullptr;
    auto* entry = new (block) CharacterEntry;
    entry->owner = movie;
    entry->id = uint16_t(id);
    CharacterEntry*& chain = chains[id & 0x7F];
    entry->next = chain;
    chain = entry;
    return entry;
}

void CharacterDictionary::Drop(uint32_t id) {
    id &= 0xFFFF;
    CharacterEntry** link = &chains[id & 0x7F];
    while (*link) {
        CharacterEntry* entry = *link;
        if (entry->id != id) {
            link = &entry->next;
            continue;
        }
        *link = entry->next;
        exports.RemoveValue(entry);
        fonts.RemoveValue(entry);
        entry->dropped = true;
        // The next link is overwritten only now, after the chain has taken over the entry's
        // successor.
        entry->next = dropped;
        dropped = entry;
    }
}

void CharacterDictionary::FreeEntry(CharacterEntry* entry) {
    // The hooks receive the entry itself, so they run before its destructor.
    if (entry->kind == KIND_BITMAP) Hooks().BitmapFreed(*entry);
    if (entry->kind == KIND_SOUND) Hooks().SoundFreed(*entry);
    entry->~CharacterEntry();
    PoolFree(entryPool, entry);
}

void CharacterDictionary::FreeAll() {
    exports.Clear();
    fonts.Clear();
    for (CharacterEntry*& chain : chains) {
        while (chain) {
            CharacterEntry* next = chain->next;
            FreeEntry(chain);
            chain = next;
        }
    }
    while (dropped) {
        CharacterEntry* next = dropped->next;
        FreeEntry(dropped);
        dropped = next;
    }
}

CharacterEntry* CharacterDictionary::FindFont(const char* name, uint32_t style) const {
    char key[258];
    // The 0x20 bit keeps the first byte from being zero, which would end the key for a plain
    // style. Bold and italic, 0x03, give 0x23.
    key[0] = char((style & 0x43) | 0x20);
    size_t length = std::strlen(name);
    if (length > 256) return nullptr;
    std::memcpy(key + 1, name, length + 1);
    return fonts.Find(key);
}

// The name lives in this movie's buffer, so only this movie's own entries
// carry it; an imported entry is named in the table alone.
void CharacterDictionary::Export(const char* name, CharacterEntry* entry) {
    if (!exports.Insert(name, entry, true, false)) return;
    if (entry->owner == movie) entry->exportName = name;
}

void CharacterDictionary::RegisterFontName(CharacterEntry* font, const char* name,
                                           uint32_t styleBits) {
    char key[258];
    key[0] = char(0x20 + (styleBits & 0x43));
    size_t length = std::strlen(name);
    // With the name cut to 256 bytes, style byte, name and terminator fill at most the 258 bytes
    // of the key.
    if (length > 256) length = 256;
    std::memcpy(key + 1, name, length);
    key[length + 1] = 0;
    fonts.Insert(key, font, false, true);
}

CharacterEntry* CharacterDictionary::NewPrivateEntry(uint32_t id, uint8_t kind) {
    void* block = PoolAlloc(entryPool);
    if (!block) return nullptr;
    auto* entry = new (block) CharacterEntry;
    // The entry joins no list, so FreeAll does not destroy it; whoever holds it must give it back.
    entry->owner = movie;
    entry->id = uint16_t(id);
    entry->kind = kind;
    return entry;
}

void CharacterDictionary::ReleasePrivateEntry(CharacterEntry* entry) {
    if (!entry) return;
    entry->~CharacterEntry();
    PoolFree(entryPool, entry);
}

CharacterEntry* NewLoadedMovieEntry(MovieRoot* movie) {
    // This block does not come from a movie's pool, so it can be freed without any dictionary at
    // hand.
    void* block = AllocBlock(sizeof(CharacterEntry));
    if (!block) return nullptr;
    auto* entry = new (block) CharacterEntry;
    entry->owner = movie;
    entry->id = uint16_t(ID_LOADED_MOVIE);
    entry->kind = KIND_LOADED_MOVIE;
    return entry;
}

void FreeLoadedMovieEntry(CharacterEntry* entry) {
    if (!entry) return;
    entry->~CharacterEntry();
    FreeBlock(entry);
}

}  // namespace qvz

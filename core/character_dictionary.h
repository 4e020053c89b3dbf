// Each movie's character definitions by 16-bit id, stored unparsed as views
// into the movie buffer, with the export table by name and the font table by
// style and name. Invariant: an entry is reachable from at most one chain,
// chain (id & 0x7F); dropped entries leave their chain but live on (so that
// instances, caches and aliases that still reach them stay valid) until the
// dictionary itself is freed.
#pragma once

#include "format/sound_format.h"

#include <cstdint>

#include "core/name_table.h"
#include "format/tag_reader.h"
#include "geom/pool.h"
#include "geom/types.h"

namespace qvz {

struct MovieRoot;
class StageHooks;

enum CharacterKind : uint8_t {
    KIND_SHAPE = 0,
    KIND_BITMAP = 1,
    KIND_BUTTON = 2,
    KIND_FONT = 3,
    KIND_TEXT = 4,
    KIND_SOUND = 5,
    KIND_CLIP = 6,
    KIND_MORPH = 7,
    KIND_EDIT_TEXT = 9,
    KIND_IMPORTED = 96,
    KIND_LOADED_MOVIE = 97,
    KIND_LEVEL_ROOT = 98,
};

// Ids the player keeps for itself; a movie's definition never takes them.
constexpr uint32_t ID_EMPTY_CLIP = 0xFFFC;
constexpr uint32_t ID_LOADED_MOVIE = 0xFFFD;
constexpr uint32_t ID_LEVEL_ROOT = 0xFFFE;
constexpr bool IsPlayerId(uint32_t id) {
    return id >= ID_EMPTY_CLIP && id <= ID_LEVEL_ROOT;
}

// Import aliases may name entries of libraries that import in turn; a chain
// longer than this is taken as undefined.
constexpr int MAX_ALIAS_HOPS = 8;

constexpr int DICTIONARY_CHAINS = 128;
constexpr uint32_t ENTRIES_PER_CHUNK = 32;

// A view of record bytes: [start, end) inside a movie buffer.
struct ByteView {
    const uint8_t* start = nullptr;
    const uint8_t* end = nullptr;

    bool Empty() const { return !start; }
    int32_t Length() const { return start ? int32_t(end - start) : 0; }
    // A reader over the view, its recordEnd at the view's end.
    TagReader Open() const {
        TagReader reader;
        reader.Attach(start, Length());
        return reader;
    }
};

struct ButtonFields {
    ByteView sounds;
    ByteView colour;
    uint32_t flags = 0;  // the flags byte of the second form
};

struct ClipFields {
    int32_t frameCount = 0;
    int32_t streamLength = 0;
};

struct FontFields {
    uint32_t fontFlags = 0;
    uint32_t glyphCount = 0;
    int32_t nameOffset = 0;
    ByteView fontInfo;  // body of the first name-and-style record
};

// Decoded pixels of a bitmap; the bitmap decoder fills and frees it.
struct BitmapFields {
    void* pixels = nullptr;
    void* colourTable = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t lockCount = 0;
    bool hasAlpha = false;
};

struct CharacterEntry {
    CharacterEntry* next = nullptr;
    MovieRoot* owner = nullptr;
    uint16_t id = 0;
    uint8_t kind = KIND_SHAPE;
    uint8_t definingCode = 0;
    // Where the kind's parser starts, up to the end of the defining record.
    ByteView definition;
    Rect bounds;
    const char* exportName = nullptr;
    // KIND_IMPORTED: the library's entry this id stands for.
    CharacterEntry* aliasOf = nullptr;
    bool dropped = false;

    Rect morphEndBounds;
    ButtonFields button;
    ClipFields clip;
    SoundInfo sound;
    BitmapFields bitmap;
    FontFields font;

    // A reader over the definition, bounded by the defining record's end.
    TagReader OpenDefinition() const { return definition.Open(); }
};

struct CharacterDictionary {
    MovieRoot* movie = nullptr;
    StageHooks* hooks = nullptr;
    CharacterEntry* chains[DICTIONARY_CHAINS] = {};
    // Dropped entries, out of their chains, waiting to be freed with the rest.
    CharacterEntry* dropped = nullptr;
    ChunkPool entryPool{sizeof(CharacterEntry), ENTRIES_PER_CHUNK, false};
    NameTable exports;
    NameTable fonts;

    CharacterDictionary();
    CharacterDictionary(const CharacterDictionary&) = delete;
    CharacterDictionary& operator=(const CharacterDictionary&) = delete;
    ~CharacterDictionary() { FreeAll(); }

    // The entry of `id`, following import aliases to the defining movie.
    CharacterEntry* Find(uint32_t id) const;
    // The entry of `id` in this movie alone.
    CharacterEntry* FindLocal(uint32_t id) const;
    // Null when the id exists already or the pool is exhausted.
    CharacterEntry* Create(uint32_t id);
    void Drop(uint32_t id);
    // Frees every entry and clears both tables.
    void FreeAll();

    CharacterEntry* FindExport(const char* name) const { return exports.Find(name); }
    // `style` carries bold 0x01, italic 0x02 and 0x40.
    CharacterEntry* FindFont(const char* name, uint32_t style) const;
    void Export(const char* name, CharacterEntry* entry);
    void RegisterFontName(CharacterEntry* font, const char* name, uint32_t styleBits);

    // An entry that lives in no chain (the empty clip of an unloaded movie),
    // from this movie's pool; give it back with ReleasePrivateEntry.
    CharacterEntry* NewPrivateEntry(uint32_t id, uint8_t kind);
    void ReleasePrivateEntry(CharacterEntry* entry);

    StageHooks& Hooks() const;

private:
    void FreeEntry(CharacterEntry* entry);
};

// The entry of a movie loaded into a clip's place: a separate allocation
// owned by its instance.
CharacterEntry* NewLoadedMovieEntry(MovieRoot* movie);
void FreeLoadedMovieEntry(CharacterEntry* entry);

}  // namespace qvz

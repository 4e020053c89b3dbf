// The player's levels and import libraries: made on demand, reset when a
// new movie replaces one, removed with their movies.
#include "player/player_levels.h"

#include <cstring>
#include <new>
#include <string>

#include "geom/pool.h"
#include "player/player.h"
#include "player/player_clip_host.h"

namespace qvz {

MovieRoot* PlayerLevels::Find(int32_t level) const {
    if (level == 0) return &player_;
    for (LevelLink* link = levels_; link; link = link->next)
        if (link->movie->depth == level) return link->movie;
    return nullptr;
}

void PlayerLevels::Attach(MovieRoot& movie, int32_t level) {
    // The depth is kept in 16 bits. Get checks the level's range before it comes here; for a
    // library the id serves as the depth.
    movie.depth = uint16_t(level);
    movie.dictionary.hooks = &player_;
    player_.stage.RegisterThread(&movie);
}

MovieRoot* PlayerLevels::Get(int32_t level, bool keepMovie) {
    if (level < 0 || level > MAX_TIMELINE_DEPTH) return nullptr;
    // An open level-0 movie is closed here, before the lookup.
    if (level == 0 && !keepMovie && player_.buffer) player_.CloseMovie();
    MovieRoot* movie = Find(level);
    if (!movie) {
        auto* link = static_cast<LevelLink*>(AllocBlock(sizeof(LevelLink)));
        // The link is allocated first, and no movie is made without it, so a failure leaves at
        // most the link to free.
        movie = link ? MovieRoot::Create(&player_) : nullptr;
        if (!movie) {
            FreeBlock(link);
            return nullptr;
        }
        // AllocBlock gives raw memory, so the link is constructed in place; its libraryKey starts
        // as null.
        new (link) LevelLink{movie, levels_};
        levels_ = link;
        Attach(*movie, level);
    } else if (!keepMovie && (movie->buffer || level != 0)) {
        movie->ResetMovie();
        if (player_.scripts) player_.scripts->LevelReplaced(*movie);
    }
    player_.MarkLevel(*movie);
    return movie;
}

void PlayerLevels::Remove(int32_t level) {
    if (level == 0) {
        player_.CloseMovie();
        return;
    }
    // Walking the address of each next pointer lets the first link be removed like the others. A
    // level that is not listed changes nothing.
    for (LevelLink** link = &levels_; *link; link = &(*link)->next) {
        if ((*link)->movie->depth != level) continue;
        LevelLink* gone = *link;
        *link = gone->next;
        // The link is already out of the list, so Find no longer returns this movie while it is
        // reset, unregistered and destroyed. The link itself is freed last.
        gone->movie->ResetMovie();
        player_.stage.UnregisterThread(gone->movie);
        MovieRoot::Destroy(gone->movie);
        FreeBlock(gone);
        return;
    }
}

// Listed levels are never 0, because Find answers 0 with the player, so each Remove takes a link
// off the list and the loop ends.
void PlayerLevels::RemoveAll() {
    while (levels_) Remove(levels_->movie->depth);
    player_.ResetMovie();
    if (player_.scripts) player_.scripts->LevelReplaced(player_);
    // Libraries go last, after the levels that may import from them.
    FreeLibraries();
}

MovieRoot* PlayerLevels::CreateLibrary(int32_t id) {
    auto* link = static_cast<LevelLink*>(AllocBlock(sizeof(LevelLink)));
    MovieRoot* library = link ? MovieRoot::Create(&player_) : nullptr;
    if (!library) {
        FreeBlock(link);
        return nullptr;
    }
    new (link) LevelLink{library, libraries_};
    libraries_ = link;
    library->libraryMode = true;
    library->libraryId = id;
    // Sharing a depth with a level does no harm to lookups, as Find searches only the list of
    // levels.
    Attach(*library, id);
    return library;
}

void PlayerLevels::FreeLibraries() {
    while (LevelLink* link = libraries_) {
        libraries_ = link->next;
        link->movie->ResetMovie();
        player_.stage.UnregisterThread(link->movie);
        MovieRoot::Destroy(link->movie);
        FreeBlock(link->libraryKey);
        FreeBlock(link);
    }
    // With no library left, ids can start at 0 again without a clash.
    nextLibraryId_ = 0;
}

MovieRoot* PlayerLevels::LibraryById(int32_t id) const {
    for (LevelLink* link = libraries_; link; link = link->next)
        if (link->movie->libraryId == id) return link->movie;
    return nullptr;
}

// Libraries are known by the address the importer wrote, taken against the
// importer's own address.
MovieRoot* PlayerLevels::LibraryFor(MovieRoot& importer, const char* address) {
    const char* base = importer.url ? importer.url.Get() : "";
    // The newline keeps the two parts apart: "ab" with "c" and "a" with "bc" give different keys.
    std::string key = std::string(base) + '\n' + address;
    for (LevelLink* link = libraries_; link; link = link->next)
        if (link->libraryKey && key == link->libraryKey) return link->movie;
    // The key's memory is secured before the library is made, so a failure leaves no library
    // listed without a key.
    auto* keyCopy = static_cast<char*>(AllocBlock(key.size() + 1));
    MovieRoot* library = keyCopy ? CreateLibrary(nextLibraryId_) : nullptr;
    if (!library) {
        FreeBlock(keyCopy);
        return nullptr;
    }
    nextLibraryId_++;
    std::memcpy(keyCopy, key.c_str(), key.size() + 1);
    // CreateLibrary puts its link at the head of the list, so the head is the new library's link.
    libraries_->libraryKey = keyCopy;
    // Loading starts once the key is stored, so a request for the same address made meanwhile
    // finds this library.
    player_.host->LoadLibrary(*library, base, address);
    return library;
}

}  // namespace qvz

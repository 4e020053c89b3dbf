// The movies a player holds besides its own level-0 movie: the further
// levels (each a movie at depth = its level number) and the import
// libraries, each known by the address its importer wrote. Invariant: each
// movie is in one list once, registered on the player's stage while it is
// listed, and destroyed with its link.
#pragma once

#include <cstdint>

namespace qvz {

struct MovieRoot;
struct Player;

struct LevelLink {
    MovieRoot* movie = nullptr;
    LevelLink* next = nullptr;
    char* libraryKey = nullptr;
};

class PlayerLevels {
public:
    explicit PlayerLevels(Player& player) : player_(player) {}
    PlayerLevels(const PlayerLevels&) = delete;
    PlayerLevels& operator=(const PlayerLevels&) = delete;

    // Level 0 is the player itself.
    MovieRoot* Find(int32_t level) const;
    // The movie at a level, made when there is none; without keepMovie the
    // movie there starts over empty (level 0 closes).
    MovieRoot* Get(int32_t level, bool keepMovie);
    void Remove(int32_t level);
    // Every further level and library goes; level 0 starts over empty.
    void RemoveAll();
    MovieRoot* CreateLibrary(int32_t id);
    // The library an importer names, made and handed to the host's loader
    // on first use.
    MovieRoot* LibraryFor(MovieRoot& importer, const char* address);
    MovieRoot* LibraryById(int32_t id) const;

private:
    void Attach(MovieRoot& movie, int32_t level);
    void FreeLibraries();

    Player& player_;
    LevelLink* levels_ = nullptr;
    LevelLink* libraries_ = nullptr;
    int32_t nextLibraryId_ = 0;
};

}  // namespace qvz

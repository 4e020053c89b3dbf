// What a user's choice of movie file is before it replaces the one that
// plays: readable, a movie by its 8-byte prefix, and whole by the length
// the prefix declares, and whether that length fits the memory budget once
// the playing movie is gone. Only the prefix is read, so the check is
// cheap, and the lines it gives are the ones the headless player prints.
#pragma once

#include <cstdint>
#include <string>

namespace qvz {

struct MovieFileCheck {
    enum class Kind { LOADABLE, UNREADABLE, NOT_A_MOVIE };
    Kind kind = Kind::LOADABLE;
    // For an unreadable file, the system's reason.
    std::string reason;
    // The length a movie's prefix declares.
    int64_t declared = 0;
};

MovieFileCheck CheckMovieFile(const std::string& path);

// Whether `prefix` (the first MOVIE_PREFIX_LENGTH bytes) starts a movie the
// loader takes; its declared length goes to `declared`.
bool ReadMoviePrefix(const uint8_t* prefix, int64_t& declared);
// Whether a movie buffer of `declared` bytes fits the memory budget once
// `released` bytes in use now (the movie it replaces) are given back.
bool FitsMemoryBudget(int64_t declared, int64_t released);

// The lines that name a file and what is wrong with it, without the
// program's name.
std::string CannotReadLine(const std::string& path, const std::string& reason);
std::string NotAMovieLine(const std::string& path);
std::string TooLargeLine(const std::string& path);
std::string TruncatedLine(const std::string& path, int64_t have, int64_t declared);
// The window's note on a movie that plays what it has.
std::string IncompleteLine(const std::string& path, int64_t have, int64_t declared);
// The line of a failed check of `path`.
std::string CheckLine(const std::string& path, const MovieFileCheck& check);

}  // namespace qvz

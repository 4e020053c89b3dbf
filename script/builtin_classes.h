// The built-in class movie: a compressed movie whose first frame's actions
// create the classes in the global object. This minimal one declares the
// classes the engine itself names, each with an empty constructor and its
// shared prototype; their methods come with the native class dispatchers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvz {

extern const uint8_t BUILTIN_CLASS_MOVIE[];
extern const size_t BUILTIN_CLASS_MOVIE_LENGTH;
extern const size_t BUILTIN_CLASS_MOVIE_INFLATED;

// The assembler source of the movie's frame actions.
extern const char* const BUILTIN_CLASS_SOURCE;

}  // namespace qvz

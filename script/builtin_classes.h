// The built-in class movie: a compressed movie whose one frame's actions
// create the classes in the global object and halt. Its bytes are generated
// at build time by tools/gen_class_movie from the sources in library/.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvz {

extern const uint8_t BUILTIN_CLASS_MOVIE[];
extern const size_t BUILTIN_CLASS_MOVIE_LENGTH;
extern const size_t BUILTIN_CLASS_MOVIE_INFLATED;

}  // namespace qvz

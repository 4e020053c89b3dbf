// The dump of a movie: its header and every record, as qvzc source.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace qvz {

// Returns the exit status: 0, or 1 when the bytes are not a movie.
int DumpMovie(const std::vector<uint8_t>& bytes, FILE* out, FILE* errors);

}  // namespace qvz

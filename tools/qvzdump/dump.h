// The dump of a movie: its header and every record, as qvzc source.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace qvz {

bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes);
// Returns the exit status: 0, or 1 when the bytes are not a movie.
int DumpMovie(const std::vector<uint8_t>& bytes, FILE* out, FILE* errors);

}  // namespace qvz

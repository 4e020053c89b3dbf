// The headless player: no window and no audio device; a virtual clock moves
// one frame interval per frame tick without waiting, and each image is the
// stage after that many ticks, written as a PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "shell/headless_options.h"

namespace qvz {

// Returns the exit status: 0 on success, 1 when the movie can't be read, is
// not a movie or is truncated (one line on `errors`), 130 when Ctrl+C ended
// a video export early (the file complete up to the last whole image).
int RunHeadless(const PlayerOptions& options, FILE* errors);

// The line that says why a view of `width` x `height` pixels could not be
// made: what it needs against what the memory budget has left, so a movie
// that has used up the budget is named as the cause (exposed for tests).
std::string ViewMemoryMessage(int32_t width, int32_t height, size_t bytesInUse, size_t budget);

}  // namespace qvz

// The play state of one timeline over its record stream. A timeline is a
// TagReader: its cursor walks the records between startPosition and limit.
#pragma once

#include <cstdint>

#include "core/tag_reader.h"

namespace qvz {

struct MovieRoot;

// Results of a step or a seek besides a negative load status.
constexpr int STEP_DONE = 0;
constexpr int STEP_NEED_DATA = 1;
constexpr int STEP_AT_END = 2;

struct TimelineThread : TagReader {
    MovieRoot* root = nullptr;
    TimelineThread* nextThread = nullptr;
    int32_t startPosition = 0;
    int32_t limit = 0;
    bool atEnd = false;
    int32_t currentFrame = -1;
    bool seeking = false;
    bool playing = true;
    bool looping = true;
    int32_t frameCount = 0;
    int32_t loadStatus = 0;
    uint16_t depth = 0;
    int32_t labelPosition = 0;
    bool unloading = false;
};

}  // namespace qvz

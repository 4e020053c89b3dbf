// What the player fuzz targets share: a clock on which every reading is a
// long script's limit after the last, so the first long-script check of an
// endless script fires (it comes every 65536 actions) and time moves on
// however the movie spends it; and a memory budget small enough that a
// header declaring a huge length costs one refused allocation instead of
// poisoning a gigabyte of shadow memory, yet large enough for every seed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geom/pool.h"
#include "platform/clock.h"
#include "script/interpreter.h"

namespace qvz_fuzz {

constexpr size_t MOVIE_MEMORY_BUDGET = size_t(64) << 20;

class RunningClock : public qvz::Clock {
public:
    int64_t NowMs() const override { return now_ += qvz::LONG_SCRIPT_MS + 1; }

private:
    mutable int64_t now_ = 0;
};

inline void CapMovieMemory() { qvz::SetMemoryBudget(MOVIE_MEMORY_BUDGET); }

}  // namespace qvz_fuzz

// A clock for the player fuzz targets: every reading is a second after the
// last, so time moves on however the movie spends it.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace qvz_fuzz {

class RunningClock : public qvz::Clock {
public:
    int64_t NowMs() const override { return now_ += 1000; }

private:
    mutable int64_t now_ = 0;
};

}  // namespace qvz_fuzz

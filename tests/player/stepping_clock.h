// A clock that moves on by `step` every time it is read, so that everything
// timed on it (a tick, a slice of a redraw) takes `step` milliseconds.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace qvz::test {

class SteppingClock : public Clock {
public:
    explicit SteppingClock(int64_t step) : step_(step) {}
    int64_t NowMs() const override { return now_ += step_; }

private:
    int64_t step_;
    mutable int64_t now_ = 0;
};

}  // namespace qvz::test

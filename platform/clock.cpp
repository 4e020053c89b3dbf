// The system's monotonic clock and time of day in milliseconds; 64 bits
// never wrap in practice.
#include "platform/clock.h"

#include <ctime>

namespace qvz {

static int64_t Milliseconds(clockid_t which) {
    timespec now{};
    clock_gettime(which, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int64_t MonotonicClock::NowMs() const { return Milliseconds(CLOCK_MONOTONIC); }

static int64_t MinuteOf(int64_t ms) { return ms / 60000 - (ms % 60000 < 0); }

int64_t WallClock::UtcMinute() const { return MinuteOf(UtcMs()); }

int64_t SystemWallClock::UtcMs() const { return Milliseconds(CLOCK_REALTIME); }

int64_t SystemWallClock::UtcMinute() const { return MinuteOf(Milliseconds(CLOCK_REALTIME_COARSE)); }

}  // namespace qvz

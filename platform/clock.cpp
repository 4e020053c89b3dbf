// The system's monotonic clock in milliseconds; 64 bits never wrap in practice.
#include "platform/clock.h"

#include <ctime>

namespace qvz {

int64_t MonotonicClock::NowMs() const {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace qvz

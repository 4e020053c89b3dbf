// Millisecond clocks: the 64-bit monotonic system clock for real playback and
// a virtual clock that headless runs and tests advance by hand.
#pragma once

#include <atomic>
#include <cstdint>

namespace qvz {

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t NowMs() const = 0;
};

class MonotonicClock : public Clock {
public:
    int64_t NowMs() const override;
};

class VirtualClock : public Clock {
public:
    int64_t NowMs() const override { return now_.load(std::memory_order_acquire); }
    void Advance(int64_t milliseconds) { now_.fetch_add(milliseconds, std::memory_order_acq_rel); }
    void Set(int64_t milliseconds) { now_.store(milliseconds, std::memory_order_release); }

private:
    std::atomic<int64_t> now_{0};
};

}  // namespace qvz

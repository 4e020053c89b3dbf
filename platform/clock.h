// Millisecond clocks: the monotonic system clock, and a virtual clock that
// headless runs and tests advance by hand.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace qvz {

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t NowMs() const = 0;
};

class SystemClock final : public Clock {
public:
    int64_t NowMs() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

class VirtualClock final : public Clock {
public:
    int64_t NowMs() const override { return now_.load(std::memory_order_acquire); }
    void Set(int64_t ms) { now_.store(ms, std::memory_order_release); }

private:
    std::atomic<int64_t> now_{0};
};

}  // namespace qvz

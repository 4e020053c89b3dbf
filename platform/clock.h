// Clocks in milliseconds: the 64-bit monotonic system clock for real
// playback, a virtual clock that headless runs and tests advance by hand,
// and the time of day (milliseconds since 1970-01-01 00:00 UTC) as the
// system keeps it or as a virtual clock moves it from a chosen start.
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

// The time of day in milliseconds since 1970-01-01 00:00 UTC.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual int64_t UtcMs() const = 0;
    // The minutes since 1970 UTC, for checks that a cached reading is of the
    // current minute; may lag UtcMs by a few milliseconds.
    virtual int64_t UtcMinute() const;
};

class SystemWallClock : public WallClock {
public:
    int64_t UtcMs() const override;
    // From the coarse clock, which costs a fraction of the precise one.
    int64_t UtcMinute() const override;
};

// `startMs` while `clock` reads 0, then moving with it: a headless run's
// time of day follows its virtual clock, so every run with the same start
// sees the same times.
class FollowingWallClock : public WallClock {
public:
    FollowingWallClock(const Clock& clock, int64_t startMs) : clock_(clock), startMs_(startMs) {}
    int64_t UtcMs() const override { return startMs_ + clock_.NowMs(); }

private:
    const Clock& clock_;
    int64_t startMs_;
};

}  // namespace qvz

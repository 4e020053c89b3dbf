// Periodic timer thread. The next deadline is computed from the previous
// one, so a late wake-up does not shift the whole schedule.
#include "platform/periodic_timer.h"

#include <chrono>

namespace qvz {

void PeriodicTimer::Start(int periodMs, std::function<void()> callback) {
    Stop();
    while (running_.load()) std::this_thread::yield();  // a thread stopped from its callback
    if (periodMs < 1) periodMs = 1;
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopRequested_ = false;
    }
    running_ = true;
    thread_ = std::thread(&PeriodicTimer::Run, this, periodMs, std::move(callback));
}

void PeriodicTimer::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();  // stopping from the callback: the loop sees the request and ends
    else
        thread_.join();
}

PeriodicTimer::~PeriodicTimer() {
    Stop();
    // A thread stopped from its own callback may still be leaving its loop.
    while (running_.load()) std::this_thread::yield();
}

void PeriodicTimer::Run(int periodMs, std::function<void()> callback) {
    auto period = std::chrono::milliseconds(periodMs);
    auto deadline = std::chrono::steady_clock::now() + period;
    std::unique_lock<std::mutex> guard(lock_);
    while (!stopRequested_) {
        if (wake_.wait_until(guard, deadline, [this] { return stopRequested_; })) break;
        guard.unlock();
        callback();
        guard.lock();
        deadline += period;
        auto now = std::chrono::steady_clock::now();
        if (deadline < now) deadline = now;  // after a long stall, tick once, not a burst
    }
    guard.unlock();
    running_ = false;  // the last touch of this object by the thread
}

}  // namespace qvz

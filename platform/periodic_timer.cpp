// Periodic timer thread. The next deadline is computed from the previous
// one, so a late wake-up does not shift the whole schedule. Stopping from the
// callback only asks the loop to end; the thread is joined by the next Stop
// (or the destructor) on another thread.
#include "platform/periodic_timer.h"

#include <chrono>

namespace qvz {

void PeriodicTimer::Start(int periodMs, std::function<void()> callback) {
    Stop();
    if (periodMs < 1) periodMs = 1;
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopRequested_ = false;
    }
    running_ = true;
    thread_ = std::thread(&PeriodicTimer::Run, this, periodMs, std::move(callback));
}

void PeriodicTimer::RequestStop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopRequested_ = true;
    }
    wake_.notify_all();
}

void PeriodicTimer::Stop() {
    RequestStop();
    if (std::this_thread::get_id() == timerThread_.load()) return;  // from the callback
    if (thread_.joinable()) thread_.join();
}

PeriodicTimer::~PeriodicTimer() { Stop(); }

void PeriodicTimer::Run(int periodMs, std::function<void()> callback) {
    timerThread_.store(std::this_thread::get_id());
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
    timerThread_.store(std::thread::id());
    running_ = false;
}

}  // namespace qvz

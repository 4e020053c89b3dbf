// A periodic timer on a thread of its own, paced with sleep_until on the
// steady clock. The callback runs on the timer thread and must only touch
// atomics and post to the main loop.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qvz {

class PeriodicTimer {
public:
    PeriodicTimer() = default;
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;
    ~PeriodicTimer();

    // Restarts the timer with a new period (at least 1 ms). Not from the
    // timer's own callback.
    void Start(int periodMs, std::function<void()> callback);
    // Ends the timer and joins its thread; from the timer's own callback it
    // only asks the loop to end (a later Stop or the destructor joins).
    void Stop();
    bool Running() const { return running_.load(); }

private:
    void RequestStop();
    void Run(int periodMs, std::function<void()> callback);
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::atomic<bool> running_{false};
    std::atomic<std::thread::id> timerThread_{};
    bool stopRequested_ = false;
};

}  // namespace qvz

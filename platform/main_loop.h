// The main-loop interface: tasks posted from any thread run on the main
// thread in posting order and are never dropped; file descriptors can be
// watched for readiness. The window uses the GLib main context; headless runs
// and tests use TaskQueueLoop.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace qvz {

using Task = std::function<void()>;
// Called on the main thread with the poll() events that became ready.
using WatchCallback = std::function<void(int fd, short readyEvents)>;

class MainLoop {
public:
    virtual ~MainLoop() = default;
    // Thread-safe.
    virtual void Post(Task task) = 0;
    // Main thread only. Returns a watch id (never 0).
    virtual uint64_t WatchFd(int fd, short events, WatchCallback callback) = 0;
    virtual void Unwatch(uint64_t watchId) = 0;
};

class TaskQueueLoop : public MainLoop {
public:
    TaskQueueLoop() = default;
    ~TaskQueueLoop() override;
    TaskQueueLoop(const TaskQueueLoop&) = delete;
    TaskQueueLoop& operator=(const TaskQueueLoop&) = delete;

    void Post(Task task) override;
    uint64_t WatchFd(int fd, short events, WatchCallback callback) override;
    void Unwatch(uint64_t watchId) override;

    // Runs the tasks posted so far (and those they post); returns how many ran.
    size_t RunPending();
    // Waits up to timeoutMs for a watched descriptor or a posted task, then
    // dispatches what is ready. Returns false when there is nothing to wait for.
    bool RunOnce(int timeoutMs);
    // Waits up to timeoutMs for a task when none is pending (watches are
    // not dispatched), then runs the pending ones; returns how many ran.
    size_t WaitForTasks(int timeoutMs);
    size_t PendingCount();

private:
    struct Watch {
        int fd;
        short events;
        WatchCallback callback;
    };
    std::mutex lock_;
    std::deque<Task> tasks_;
    std::map<uint64_t, Watch> watches_;
    uint64_t nextWatchId_ = 1;
    int wakeFds_[2] = {-1, -1};
    void EnsureWakePipe();
};

}  // namespace qvz

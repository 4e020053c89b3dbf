// The headless main loop: a locked task queue drained on the main thread and
// poll() over the watched descriptors, woken by a pipe when a task is posted.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <vector>

#include "platform/main_loop.h"

namespace qvz {

TaskQueueLoop::~TaskQueueLoop() {
    for (int fd : wakeFds_)
        if (fd >= 0) close(fd);
}

// Called with lock_ held. An open pipe is kept; a failed pipe2 leaves both ends at -1, so the next
// call tries again.
void TaskQueueLoop::EnsureWakePipe() {
    if (wakeFds_[0] >= 0) return;
    if (pipe2(wakeFds_, O_NONBLOCK | O_CLOEXEC) != 0) wakeFds_[0] = wakeFds_[1] = -1;
}

void TaskQueueLoop::Post(Task task) {
    std::lock_guard<std::mutex> guard(lock_);
    tasks_.push_back(std::move(task));
    // Before the pipe exists, the task just waits in the queue for the next RunPending. The write
    // end is non-blocking: a full pipe drops the byte, but the bytes already in it still wake the
    // poll.
    if (wakeFds_[1] >= 0) {
        char byte = 1;
        (void)!write(wakeFds_[1], &byte, 1);
    }
}

uint64_t TaskQueueLoop::WatchFd(int fd, short events, WatchCallback callback) {
    std::lock_guard<std::mutex> guard(lock_);
    EnsureWakePipe();
    uint64_t id = nextWatchId_++;
    watches_[id] = Watch{fd, events, std::move(callback)};
    return id;
}

void TaskQueueLoop::Unwatch(uint64_t watchId) {
    std::lock_guard<std::mutex> guard(lock_);
    watches_.erase(watchId);
}

size_t TaskQueueLoop::PendingCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return tasks_.size();
}

size_t TaskQueueLoop::RunPending() {
    size_t ran = 0;
    for (;;) {
        Task task;
        {
            // The lock covers only the removal, so the task itself may post, watch or unwatch
            // without deadlock. What it posts runs in this same call, which returns only once the
            // queue is empty.
            std::lock_guard<std::mutex> guard(lock_);
            if (tasks_.empty()) return ran;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        ran++;
    }
}

size_t TaskQueueLoop::WaitForTasks(int timeoutMs) {
    bool idle;
    {
        // A task posted after this check writes to the pipe the poll waits on.
        std::lock_guard<std::mutex> guard(lock_);
        EnsureWakePipe();
        idle = tasks_.empty();
    }
    if (idle && wakeFds_[0] >= 0) {
        pollfd wake{wakeFds_[0], POLLIN, 0};
        if (poll(&wake, 1, timeoutMs) > 0) {
            char drain[64];
            (void)!read(wakeFds_[0], drain, sizeof drain);
        }
    }
    return RunPending();
}

bool TaskQueueLoop::RunOnce(int timeoutMs) {
    if (RunPending() > 0) return true;
    std::vector<pollfd> fds;
    std::vector<uint64_t> ids;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (watches_.empty()) return false;
        // Slot 0 is the wake pipe, so a Post during the poll ends it; its id is a placeholder, as
        // the loop below starts at 1.
        fds.push_back(pollfd{wakeFds_[0], POLLIN, 0});
        ids.push_back(0);
        for (const auto& [id, watch] : watches_) {
            fds.push_back(pollfd{watch.fd, watch.events, 0});
            ids.push_back(id);
        }
    }
    if (poll(fds.data(), fds.size(), timeoutMs) > 0) {
        char drain[64];
        if (fds[0].revents) (void)!read(wakeFds_[0], drain, sizeof drain);
        for (size_t i = 1; i < fds.size(); i++) {
            if (!fds[i].revents) continue;
            WatchCallback callback;
            {
                std::lock_guard<std::mutex> guard(lock_);
                // The poll worked on a snapshot, so each watch is looked up again. The callback is
                // copied and run unlocked, so it can unwatch itself without destroying the
                // function that is running.
                auto found = watches_.find(ids[i]);
                if (found == watches_.end()) continue;  // unwatched by an earlier callback
                callback = found->second.callback;
            }
            callback(fds[i].fd, fds[i].revents);
        }
    }
    // Runs what the callbacks posted. The result is true even after a timeout.
    RunPending();
    return true;
}

}  // namespace qvz

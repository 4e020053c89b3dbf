// A fixed set of helper threads that run the items of one job together with
// the calling thread. Invariant: Run returns only after every item of its
// job has finished, so a job may use the caller's stack; between jobs the
// helpers sleep.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qvz {

class WorkerPool {
public:
    // Starts up to `helpers` threads (fewer when the system refuses one).
    explicit WorkerPool(int32_t helpers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int32_t Helpers() const { return int32_t(threads_.size()); }
    // Runs job(i) for every i in [0, count), spread over the helpers and the
    // calling thread, and returns when all are done.
    void Run(int32_t count, const std::function<void(int32_t)>& job);

private:
    void Serve();
    void TakeItems(const std::function<void(int32_t)>& job, int32_t count);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    const std::function<void(int32_t)>* job_ = nullptr;
    int32_t count_ = 0;
    uint64_t generation_ = 0;
    int32_t busy_ = 0;  // helpers still on the current job
    bool stopping_ = false;
    std::atomic<int32_t> next_{0};
    std::vector<std::thread> threads_;
};

}  // namespace qvz

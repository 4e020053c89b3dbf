// The helper threads of the render bands: each waits for a new job, takes
// items from a shared counter until none is left, and reports back.
#include "player/worker_pool.h"

#include <system_error>

namespace qvz {

WorkerPool::WorkerPool(int32_t helpers) {
    for (int32_t i = 0; i < helpers; ++i) {
        try {
            threads_.emplace_back([this] { Serve(); });
        } catch (const std::system_error&) {
            break;  // the caller still runs every item itself
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void WorkerPool::TakeItems(const std::function<void(int32_t)>& job, int32_t count) {
    for (int32_t i = next_.fetch_add(1); i < count; i = next_.fetch_add(1)) job(i);
}

void WorkerPool::Run(int32_t count, const std::function<void(int32_t)>& job) {
    if (count <= 0) return;
    if (threads_.empty() || count == 1) {
        for (int32_t i = 0; i < count; ++i) job(i);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        count_ = count;
        next_.store(0);
        busy_ = int32_t(threads_.size());
        ++generation_;
    }
    wake_.notify_all();
    TakeItems(job, count);
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return busy_ == 0; });
    job_ = nullptr;
}

void WorkerPool::Serve() {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        const std::function<void(int32_t)>& job = *job_;
        int32_t count = count_;
        lock.unlock();
        TakeItems(job, count);
        lock.lock();
        if (--busy_ == 0) finished_.notify_one();
    }
}

}  // namespace qvz

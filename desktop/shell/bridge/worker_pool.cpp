#include "desktop/shell/bridge/worker_pool.hpp"

#include <system_error>

namespace corvane::shell {

std::jthread start_thread(std::function<void()> body) { return std::jthread(std::move(body)); }

WorkerPool::WorkerPool(unsigned threads, const StartThread& start) {
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        try {
            threads_.push_back(start([this] { work(); }));
        } catch (const std::system_error&) {
            if (threads_.empty()) throw;
            break;  // fewer threads: commands wait a little longer for one
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    threads_.clear();
}

void WorkerPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

// The thread's entry: nothing thrown may leave it, or the whole program would end.
void WorkerPool::work() noexcept {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            job();
        } catch (...) {
            // The job could not even report its own failure; the thread goes on with the next.
        }
    }
}

}  // namespace corvane::shell

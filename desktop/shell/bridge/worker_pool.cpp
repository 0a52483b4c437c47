#include "desktop/shell/bridge/worker_pool.hpp"

#include <system_error>

namespace corvane::shell {

WorkerPool::WorkerPool(unsigned threads, const StartThread& start) {
    // Fewer threads than asked for: commands wait a little longer for one. None: none could run.
    const auto refused = start_threads(threads_, threads, [this] { work(); }, start);
    if (refused && threads_.empty()) throw *refused;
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

// A small fixed set of threads that run the page's commands, so that a slow command (a big
// folder going to the trash, a volume slow to answer) never holds up the window.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/platform/thread_start.hpp"

namespace corvane::shell {

class WorkerPool {
public:
    // Runs with as many of `threads` as the system gives; throws std::system_error when it
    // gives none, since then no command could ever run.
    explicit WorkerPool(unsigned threads, const StartThread& start = start_thread);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Runs the jobs already queued, then joins the threads.
    ~WorkerPool();

    // A job that throws ends itself, not its thread: it must answer its caller on its own.
    void submit(std::function<void()> job);
    std::size_t size() const { return threads_.size(); }

private:
    void work() noexcept;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::jthread> threads_;
};

}  // namespace corvane::shell

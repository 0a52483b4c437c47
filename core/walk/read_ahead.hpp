// The read-ahead: worker threads that list a walk's directories before the ordered pass reaches
// them, in the order it will, so that it seldom waits for the disk.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/platform/thread_start.hpp"
#include "core/walk/dir_task.hpp"

namespace corvane::detail {

// Worker threads that read tasks ahead of the ordered pass, at most a bounded amount ahead.
// Reading ahead only saves time: when fewer threads can be started than asked for, or a worker
// fails, the ordered pass reads what they would have read.
class ReadAhead {
public:
    // `workers` 0: every task is read by the ordered pass itself.
    ReadAhead(unsigned workers, const WalkContext& context, ListingPool& pool, const StartThread& start = start_thread);
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    ~ReadAhead();

    // For the ordered pass: returns once the task is ready, reading it here if nobody has.
    void acquire(const std::shared_ptr<DirTask>& task);
    // For the ordered pass: the task's listing has been consumed.
    void release(DirTask& task);
    // Stops the workers and waits for them; the tasks may be destroyed afterwards.
    void stop();
    // How many workers were started.
    std::size_t workers() const { return threads_.size(); }

private:
    void work() noexcept;
    void read_early(const std::shared_ptr<DirTask>& task);
    void hand_back(DirTask& task);
    bool finish_read(DirTask& task, DirTask::State state);  // true when the ordered pass is to be woken
    bool awaited_read() const;  // the ordered pass waits on a task that is no longer being read
    void schedule(const DirTask& task);  // offers the task's subdirectories to the workers
    void drop_taken();                   // removes tasks the ordered pass has read itself
    bool window_open() const;

    static constexpr std::size_t max_ready_directories = 256;
    static constexpr std::size_t max_ready_entries = 64 * 1024;
    static constexpr std::size_t wake_batch = 32;  // ready directories that wake the ordered pass

    const WalkContext& context_;
    ListingPool& pool_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable wake_;          // workers: tasks to read, or the window reopened
    std::condition_variable ordered_wake_;  // the ordered pass: the task it waits on was read
    const DirTask* awaited_ = nullptr;      // the task the ordered pass waits on
    // A heap: the task the walk reaches first on top, so workers read in the walk's order and
    // what they read is what the ordered pass needs next.
    std::vector<std::shared_ptr<DirTask>> pending_;
    std::size_t ready_directories_ = 0;
    std::size_t ready_entries_ = 0;
    std::vector<std::jthread> threads_;
};

}  // namespace corvane::detail

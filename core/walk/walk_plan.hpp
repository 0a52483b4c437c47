// The directories of a walk as tasks, and the read-ahead that lists them on worker threads.
//
// Every directory to be listed is a task. Whoever reads a task (a worker ahead of time, or the
// ordered pass when no worker has claimed it yet) lists it with the platform step and creates
// the tasks of the subdirectories it will enter. The ordered pass takes tasks in the walk's
// order, so what it records and reports never depends on which thread read what.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/walk/dir_reader.hpp"

namespace corvane::detail {

struct WalkContext {
    ReadOptions read;
    bool stay_on_filesystem = false;
    std::uint64_t root_device = 0;
    const std::atomic<bool>* cancel = nullptr;
};

struct DirTask {
    enum State : int { pending, reading, ready };

    std::string path;                // as built by the walk: the root path, then names joined
    const DirTask* parent = nullptr;  // alive while this task may be read
    // The task's place in the walk: each ancestor's index among its parent's subdirectories, then
    // its own, 4 big-endian bytes each, so comparing the bytes compares the places in walk order.
    std::string position;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t node_id = 0;  // set by the ordered pass when it records the directory

    std::atomic<int> state{pending};
    // Written by the reader before `state` becomes ready:
    bool read_ahead = false;  // read by a worker; counts in the read-ahead window until released
    int loop_error = 0;       // the directory repeats an ancestor: it is not listed
    std::size_t entry_count = 0;
    std::unique_ptr<Listing> listing;
    std::vector<std::shared_ptr<DirTask>> subdirs;  // one per entry marked `enter`, in order
};

// Listings that have been consumed, kept for reuse so their buffers need not grow again.
class ListingPool {
public:
    std::unique_ptr<Listing> take();
    void give(std::unique_ptr<Listing> listing);

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<Listing>> free_;
};

// True when the ordered pass takes `a` before `b`: an ancestor before its subdirectories, and
// siblings' subtrees in listing order.
bool walks_before(const DirTask& a, const DirTask& b);

// One separator between a directory path and a name; none after a path that already ends in one.
std::string join_path(std::string_view directory, std::string_view name);

// Lists the task's directory and creates its subdirectory tasks. Leaves `state` to the caller.
void read_task(DirTask& task, const WalkContext& context, const std::atomic<bool>* stop, ListingPool& pool);

// Starts one thread running `body`; throws std::system_error when the system has none to give.
using StartThread = std::function<std::jthread(std::function<void()> body)>;
std::jthread start_thread(std::function<void()> body);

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

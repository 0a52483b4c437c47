#include "core/walk/read_ahead.hpp"

#include <algorithm>

namespace corvane::detail {
namespace {

// The heap's order: the task the walk reaches later sinks.
bool walked_later(const std::shared_ptr<DirTask>& a, const std::shared_ptr<DirTask>& b) { return walks_before(*b, *a); }

}  // namespace

ReadAhead::ReadAhead(unsigned workers, const WalkContext& context, ListingPool& pool, const StartThread& start)
    : context_(context), pool_(pool) {
    // Threads the system refuses are done without: the ordered pass reads what they would have.
    start_threads(threads_, workers, [this] { work(); }, start);
}

ReadAhead::~ReadAhead() { stop(); }

void ReadAhead::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_.store(true, std::memory_order_relaxed);
        pending_.clear();
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
    threads_.clear();
}

bool ReadAhead::window_open() const {
    return ready_directories_ < max_ready_directories && ready_entries_ < max_ready_entries;
}

void ReadAhead::schedule(const DirTask& task) {
    if (threads_.empty() || task.subdirs.empty()) return;
    {
        std::lock_guard lock(mutex_);
        drop_taken();
        for (const auto& sub : task.subdirs) {
            if (sub->state.load(std::memory_order_relaxed) != DirTask::pending) continue;
            pending_.push_back(sub);
            std::push_heap(pending_.begin(), pending_.end(), walked_later);
        }
    }
    wake_.notify_all();
}

// The ordered pass reads a task itself only when it reaches it unread, and it has taken every
// task before it in the walk, so the tasks it read sit on top of the heap.
void ReadAhead::drop_taken() {
    while (!pending_.empty() && pending_.front()->state.load(std::memory_order_relaxed) != DirTask::pending) {
        std::pop_heap(pending_.begin(), pending_.end(), walked_later);
        pending_.pop_back();
    }
}

// The thread's entry: nothing thrown may leave it, or the whole program would end. A worker
// that fails stops; the task it held goes back to the ordered pass.
void ReadAhead::work() noexcept {
    std::shared_ptr<DirTask> task;
    try {
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                while (!stopping_.load(std::memory_order_relaxed) && (pending_.empty() || !window_open())) {
                    // About to idle: the ordered pass must not wait for more to be read.
                    if (awaited_read()) ordered_wake_.notify_one();
                    wake_.wait(lock);
                }
                if (stopping_.load(std::memory_order_relaxed)) return;
                std::pop_heap(pending_.begin(), pending_.end(), walked_later);
                task = std::move(pending_.back());
                pending_.pop_back();
            }
            int expected = DirTask::pending;
            if (task->state.compare_exchange_strong(expected, DirTask::reading, std::memory_order_acquire)) read_early(task);
            task.reset();
        }
    } catch (...) {
        if (task && task->state.load(std::memory_order_relaxed) == DirTask::reading) hand_back(*task);
        // This worker reads no more: the ordered pass must not wait for it.
        std::lock_guard lock(mutex_);
        ordered_wake_.notify_one();
    }
}

void ReadAhead::read_early(const std::shared_ptr<DirTask>& task) {
    read_task(*task, context_, &stopping_, pool_);
    task->read_ahead = true;
    try {
        schedule(*task);
    } catch (...) {
        // The subdirectories not offered are read by the ordered pass when it gets to them.
    }
    bool awaited = false;
    {
        std::lock_guard lock(mutex_);
        ++ready_directories_;
        ready_entries_ += task->entry_count;
        awaited = finish_read(*task, DirTask::ready);
    }
    if (awaited) ordered_wake_.notify_one();
}

// Undoes a read that failed part-way and lets the ordered pass read the task itself.
void ReadAhead::hand_back(DirTask& task) {
    task.listing.reset();
    task.subdirs.clear();
    task.entry_count = 0;
    bool awaited = false;
    {
        std::lock_guard lock(mutex_);
        awaited = finish_read(task, DirTask::pending);
    }
    if (awaited) ordered_wake_.notify_one();
}

// Under the lock, so that the ordered pass, checking under it too, cannot miss the change. The
// ordered pass consumes far faster than the workers read, so waking it for each directory would
// cost a sleep and a wake per directory: it is woken once its task is read and a batch of
// directories is ready, or when nothing more will be read for now (see work()), or at once for
// a task handed back.
bool ReadAhead::finish_read(DirTask& task, DirTask::State state) {
    task.state.store(state, std::memory_order_release);
    if (state == DirTask::pending) return awaited_ == &task;
    return awaited_read() && (ready_directories_ >= wake_batch || pending_.empty() || !window_open());
}

bool ReadAhead::awaited_read() const {
    return awaited_ && awaited_->state.load(std::memory_order_relaxed) != DirTask::reading;
}

void ReadAhead::acquire(const std::shared_ptr<DirTask>& task) {
    for (;;) {
        int state = DirTask::pending;
        if (task->state.compare_exchange_strong(state, DirTask::reading, std::memory_order_acquire)) {
            read_task(*task, context_, &stopping_, pool_);
            schedule(*task);
            task->state.store(DirTask::ready, std::memory_order_relaxed);
            return;
        }
        if (state == DirTask::ready) return;
        // Being read by a worker: sleep until it is ready, or handed back by a worker that
        // failed. The worker wakes this thread only for the task it waits on, and no thread spins.
        std::unique_lock lock(mutex_);
        awaited_ = task.get();
        ordered_wake_.wait(lock, [&] { return task->state.load(std::memory_order_acquire) != DirTask::reading; });
        awaited_ = nullptr;
    }
}

void ReadAhead::release(DirTask& task) {
    if (task.read_ahead) {
        bool was_full = false;
        {
            std::lock_guard lock(mutex_);
            was_full = !window_open();
            --ready_directories_;
            ready_entries_ -= task.entry_count;
        }
        if (was_full) wake_.notify_all();
    }
    pool_.give(std::move(task.listing));
}

}  // namespace corvane::detail

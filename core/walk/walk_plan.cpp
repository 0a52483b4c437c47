#include "core/walk/walk_plan.hpp"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "core/platform/platform_path.hpp"
#include "core/platform/system_error.hpp"

namespace corvane::detail {

namespace {

// The pool keeps a few listings of ordinary size; more, or bigger ones, would only hold memory
// that the read-ahead window has stopped using.
constexpr std::size_t max_pooled = 16;
constexpr std::size_t max_kept_entries = 4 * 1024;

bool repeats_ancestor(const DirTask& task, const Metadata& m) {
    for (const DirTask* at = &task; at; at = at->parent) {
        if (at->device == m.device && at->inode == m.inode) return true;
    }
    return false;
}

void append_index(std::string& position, std::size_t index) {
    for (int shift = 24; shift >= 0; shift -= 8) position += static_cast<char>((index >> shift) & 0xFF);
}

// The heap's order: the task the walk reaches later sinks.
bool walked_later(const std::shared_ptr<DirTask>& a, const std::shared_ptr<DirTask>& b) { return walks_before(*b, *a); }

}  // namespace

bool walks_before(const DirTask& a, const DirTask& b) {
    // Bytes compare as unsigned, and an ancestor's position is a prefix of its descendants'.
    return std::string_view(a.position) < std::string_view(b.position);
}

std::unique_ptr<Listing> ListingPool::take() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return std::make_unique<Listing>();
    auto listing = std::move(free_.back());
    free_.pop_back();
    return listing;
}

void ListingPool::give(std::unique_ptr<Listing> listing) {
    if (!listing || listing->entries.capacity() > max_kept_entries) return;
    std::lock_guard lock(mutex_);
    if (free_.size() < max_pooled) free_.push_back(std::move(listing));
}

std::string join_path(std::string_view directory, std::string_view name) {
    std::string path;
    path.reserve(directory.size() + 1 + name.size());
    path += directory;
    if (!path.empty() && !is_path_separator(path.back())) path += path_separator;
    path += name;
    return path;
}

void read_task(DirTask& task, const WalkContext& context, const std::atomic<bool>* stop, ListingPool& pool) {
    task.listing = pool.take();
    Listing& listing = *task.listing;
    read_directory(task.path, context.read, StopFlags{context.cancel, stop}, listing);
    task.entry_count = listing.entries.size();
    for (ListedEntry& entry : listing.entries) {
        const Metadata& m = entry.metadata;
        if (entry.status != ListedEntry::Status::ok || m.kind != NodeKind::directory) continue;
        if (context.stay_on_filesystem && m.device != context.root_device) continue;
        auto sub = std::make_shared<DirTask>();
        sub->path = join_path(task.path, listing.name(entry));
        sub->parent = &task;
        sub->device = m.device;
        sub->inode = m.inode;
        sub->position.reserve(task.position.size() + 4);
        sub->position = task.position;
        append_index(sub->position, task.subdirs.size());
        // Only links can lead back to an ancestor; the directory is recorded but not listed again.
        if (context.read.follow_symlinks && repeats_ancestor(task, m)) {
            sub->loop_error = link_loop_error();
            sub->state.store(DirTask::ready, std::memory_order_relaxed);
        }
        entry.enter = true;
        task.subdirs.push_back(std::move(sub));
    }
}

std::jthread start_thread(std::function<void()> body) { return std::jthread(std::move(body)); }

ReadAhead::ReadAhead(unsigned workers, const WalkContext& context, ListingPool& pool, const StartThread& start)
    : context_(context), pool_(pool) {
    threads_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
        try {
            threads_.push_back(start([this] { work(); }));
        } catch (const std::system_error&) {
            break;  // read ahead with the threads there are
        }
    }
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

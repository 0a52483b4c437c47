// The directories of a walk as tasks. Every directory to be listed is a task. Whoever reads a
// task (a worker ahead of time, or the ordered pass when no worker has claimed it yet) lists it
// with the platform step and creates the tasks of the subdirectories it will enter. Each task
// knows its place in the walk, so the ordered pass can take them in the walk's order whoever
// read them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/platform/mount_table.hpp"
#include "core/walk/dir_reader.hpp"
#include "core/walk/held_directory.hpp"

namespace corvane::detail {

struct WalkContext {
    ReadOptions read;
    bool stay_on_filesystem = false;
    bool enter_network_filesystems = false;
    bool count_links_once = false;
    std::uint64_t root_device = 0;
    // Which file system a folder with another device is on; without a table none is known (the
    // walk then stays on the root's file system).
    const MountTable* mounts = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    HoldLimit* holds = nullptr;  // none: no directory is held, each is opened by its full path
};

struct DirTask {
    enum State : int { pending, reading, ready };

    std::string path;                // as built by the walk: the root path, then names joined
    const DirTask* parent = nullptr;  // alive while this task may be read
    // The nearest ancestor held open, and where the part of `path` below it starts; let go of
    // once the directory is read. Without one the directory is opened by its full path.
    std::shared_ptr<const HeldDirectory> base;
    std::size_t below_base = 0;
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

// Lists the task's directory and creates its subdirectory tasks. Leaves `state` to the caller.
void read_task(DirTask& task, const WalkContext& context, const std::atomic<bool>* stop, ListingPool& pool);

}  // namespace corvane::detail

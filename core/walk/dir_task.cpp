#include "core/walk/dir_task.hpp"

#include <optional>
#include <string_view>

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

// Where the subdirectories are opened from: the task's own directory when it is held, otherwise
// the ancestor the task itself was opened from, by the longer path below it.
void open_subdirs_from(DirTask& task, std::shared_ptr<const HeldDirectory> held) {
    for (const auto& sub : task.subdirs) {
        if (held) {
            sub->base = held;
        } else {
            sub->base = task.base;
            sub->below_base = task.below_base;
        }
    }
}

// Why a folder on another device than its parent's (a mount point) is not entered, if it is
// not; its file system's type goes into `type` when known.
SkipReason mount_skip(const DirTask& task, const Metadata& m, std::string_view name, const WalkContext& context,
                      std::optional<FilesystemInfo>& info) {
    if (m.device == task.device) return SkipReason::none;
    if (context.mounts) info = context.mounts->lookup(m.device, join_path(task.path, name));
    if (info && info->kind == FilesystemClass::kernel) return SkipReason::kernel_filesystem;
    if (info && info->kind == FilesystemClass::network && !context.enter_network_filesystems)
        return SkipReason::network_filesystem;
    if (context.stay_on_filesystem && m.device != context.root_device) return SkipReason::other_filesystem;
    return SkipReason::none;
}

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

void read_task(DirTask& task, const WalkContext& context, const std::atomic<bool>* stop, ListingPool& pool) {
    task.listing = pool.take();
    Listing& listing = *task.listing;
    const DirectoryPlace place{task.path, task.base ? task.base->get() : nullptr, task.below_base, task.device, task.inode};
    OpenDirectoryPtr opened = read_directory(place, context.read, StopFlags{context.cancel, stop}, listing);
    task.entry_count = listing.entries.size();
    for (std::size_t index = 0; index < listing.entries.size(); ++index) {
        ListedEntry& entry = listing.entries[index];
        const Metadata& m = entry.metadata;
        if (entry.status != ListedEntry::Status::ok || m.kind != NodeKind::directory || entry.skip != SkipReason::none)
            continue;
        std::optional<FilesystemInfo> info;
        entry.skip = mount_skip(task, m, listing.name(entry), context, info);
        if (entry.skip != SkipReason::none) {
            if (info) listing.filesystem_types.emplace_back(index, std::move(info->type));
            continue;
        }
        auto sub = std::make_shared<DirTask>();
        sub->path = join_path(task.path, listing.name(entry));
        sub->below_base = sub->path.size() - entry.name_size;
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
    if (!task.subdirs.empty()) open_subdirs_from(task, hold(std::move(opened), context.holds));
    // Last, when nothing more can fail: a read that fails is done again from the same place.
    task.base.reset();
}

}  // namespace corvane::detail

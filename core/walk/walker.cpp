// The ordered pass of a walk: takes directories in depth-first order (each listed completely
// before its subdirectories are entered), records nodes, sends events and checks the cancel
// flag, whichever thread read the directories.
#include "core/walk/walker.hpp"

#include <thread>
#include <unordered_map>

#include "core/platform/canonical_path.hpp"
#include "core/platform/platform_path.hpp"
#include "core/records/saturating.hpp"
#include "core/records/text.hpp"
#include "core/platform/mount_table.hpp"
#include "core/walk/exclusions.hpp"
#include "core/walk/read_ahead.hpp"

namespace corvane {
namespace {

using detail::DirTask;
using detail::ListedEntry;

std::optional<std::uint64_t> allocated_of(const detail::Metadata& m) {
    return m.has_allocated ? std::optional(m.allocated_bytes) : std::nullopt;
}

// The link count a file has when nothing else is known: the listing tells it on Linux, not on
// Windows.
#ifdef _WIN32
constexpr std::uint32_t default_link_count = 0;
#else
constexpr std::uint32_t default_link_count = 1;
#endif

void report_error(ScanTree& tree, const ProgressSink& sink, std::string path, std::string message) {
    tree.add_error(std::move(path), std::move(message));
    const EntryError& error = tree.errors().back();
    if (sink) sink(event::Error{error.path, error.message});
}

}  // namespace

// The root's name: its last component when there is one and it is valid text, otherwise the
// whole root path ("/" and "C:\\" name themselves).
std::string_view root_name(std::string_view root) {
    std::string_view path = root;
    for (;;) {
        while (path.size() > 1 && is_path_separator(path.back())) path.remove_suffix(1);
        if (path.size() >= 2 && path.back() == '.' && is_path_separator(path[path.size() - 2])) {
            path.remove_suffix(2);
        } else {
            break;
        }
    }
    std::size_t start = path.size();
    while (start > 0 && !is_path_separator(path[start - 1])) --start;
    std::string_view last = path.substr(start);
    if (last.empty() || last == "." || last == ".." || !is_valid_utf8(last)) return root;
    return last;
}

namespace {

unsigned worker_count(const WalkConfig& config) {
    unsigned threads = config.read_threads;
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    return threads > 1 ? threads : 0;
}

class OrderedPass {
public:
    OrderedPass(ScanTree& tree, const detail::WalkContext& context, const CancelFlag* cancel, const ProgressSink& sink,
                WalkObserver* observer, const SnapshotConfig& snapshots)
        : tree_(tree), context_(context), cancel_(cancel), sink_(sink), observer_(observer), snapshots_(snapshots),
          next_snapshot_(std::chrono::steady_clock::now() + snapshots.first) {}

    // Walks below the root directory; returns true when the walk was cancelled.
    bool run(const detail::Metadata& root, unsigned workers) {
        auto root_task = std::make_shared<DirTask>();
        root_task->path = tree_.root();
        root_task->device = root.device;
        root_task->inode = root.inode;
        stack_.push_back({std::move(root_task), false});
        detail::ReadAhead read_ahead(workers, context_, pool_);
        bool cancelled = false;
        while (!stack_.empty() && !cancelled) {
            if (snapshot_due()) publish_snapshot();
            Entry entry = std::move(stack_.back());
            stack_.pop_back();
            if (cancel_requested()) {
                cancelled = true;
                mark_unfinished(*entry.task);
            } else if (entry.finish) {
                tree_.finalize_directory(entry.task->node_id);
                if (observer_) observer_->directory_finished(tree_, entry.task->node_id);
            } else {
                stack_.push_back({entry.task, true});
                read_ahead.acquire(entry.task);
                cancelled = record_listing(*entry.task);
                read_ahead.release(*entry.task);
                if (observer_) observer_->directory_listed(tree_, entry.task->node_id);
            }
        }
        read_ahead.stop();
        // Every folder still waiting to be listed or finished is one whose walk did not end.
        if (cancelled)
            for (const Entry& left : stack_) mark_unfinished(*left.task);
        stack_.clear();
        return cancelled;
    }

private:
    struct Entry {
        std::shared_ptr<DirTask> task;
        bool finish;  // finalise the directory; otherwise list it
    };

    bool cancel_requested() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }

    bool snapshot_due() const {
        return snapshots_.publish && std::chrono::steady_clock::now() >= next_snapshot_;
    }

    // Publishes the tree as it stands between two directories: every folder on the stack is
    // unfinished; the open ones (waiting to be finalised) get the totals of what they hold so
    // far, the deepest first, so that each one's sum takes in its open subfolder's.
    void publish_snapshot() {
        unfinished_.clear();
        for (const Entry& entry : stack_) unfinished_.push_back(entry.task->node_id);
        for (auto entry = stack_.rbegin(); entry != stack_.rend(); ++entry)
            if (entry->finish) tree_.finalize_directory(entry->task->node_id);
        snapshots_.publish(std::make_shared<const ScanTree>(tree_.snapshot(unfinished_)));
        next_snapshot_ = std::chrono::steady_clock::now() + snapshots_.every;
    }

    void mark_unfinished(const DirTask& directory) { tree_.add_mark(directory.node_id, node_mark::unfinished); }

    void send(const ScanEvent& event) {
        if (sink_) sink_(event);
    }

    void record_unreadable(const DirTask& directory, int code) {
        tree_.add_mark(directory.node_id, node_mark::read_error);
        record_error(directory.path, code);
    }

    // An entry listed but not readable (a folder with read but not search permission lists its
    // names, nothing more) keeps no node: the error names its folder and it, and the folder is
    // marked as not read completely, like one that could not be listed.
    void record_entry_error(const DirTask& directory, std::string_view name, int code) {
        tree_.add_mark(directory.node_id, node_mark::read_error);
        const std::string message = os_error_text(code);
        tree_.add_entry_error(directory.node_id, name, message);
        send(event::Error{join_path(directory.path, name), message});
    }

    void record_error(std::string path, int code) { record_error(std::move(path), os_error_text(code)); }
    void record_error(std::string path, std::string message) {
        report_error(tree_, sink_, std::move(path), std::move(message));
    }

    // Records one listed directory's entries; returns true when the cancel flag stopped it.
    bool record_listing(DirTask& directory) {
        if (directory.loop_error != 0) {
            record_unreadable(directory, directory.loop_error);
            return false;
        }
        const detail::Listing& listing = *directory.listing;
        if (listing.open_error != 0) {
            record_unreadable(directory, listing.open_error);
            return false;
        }
        if (listing.replaced) {
            tree_.add_mark(directory.node_id, node_mark::read_error);
            record_error(directory.path, "Another folder took this one's place while it was walked: it is not listed");
            return false;
        }
        path_ = directory.path;
        if (!path_.empty() && !is_path_separator(path_.back())) path_ += path_separator;
        const std::size_t prefix = path_.size();
        std::size_t next_subdir = 0;
        std::size_t next_type = 0;  // into listing.filesystem_types, which is in entry order
        bool cancelled = false;
        for (std::size_t index = 0; index < listing.entries.size(); ++index) {
            const ListedEntry& item = listing.entries[index];
            if (cancel_requested()) {
                cancelled = true;
                break;
            }
            if (item.status == ListedEntry::Status::listing_error) {
                record_unreadable(directory, item.error);
                continue;
            }
            std::string_view name = listing.name(item);
            if (item.status == ListedEntry::Status::metadata_error) {
                record_entry_error(directory, name, item.error);
                continue;
            }
            const detail::Metadata& m = item.metadata;
            // A row kept without being entered holds no size: what it stands for is not counted.
            const bool skipped = item.skip != SkipReason::none;
            std::uint32_t id = tree_.push_node(name, directory.node_id, m.kind, skipped ? 0 : m.logical_bytes,
                                               skipped ? std::nullopt : allocated_of(m));
            bool counted = true;
            if (item.enter) {
                directory.subdirs[next_subdir++]->node_id = id;
            } else if (skipped) {
                tree_.add_mark(id, mark_of(item.skip));
                if (next_type < listing.filesystem_types.size() && listing.filesystem_types[next_type].first == index)
                    tree_.set_filesystem_type(id, listing.filesystem_types[next_type++].second);
            } else {
                counted = record_links(id, m);
            }
            ++entries_;
            if (counted && !skipped) bytes_ = saturating_add(bytes_, m.logical_bytes);
            if (sink_) {
                path_.resize(prefix);
                path_ += name;
                sink_(event::Progress{entries_, bytes_, path_});
            }
        }
        // A listing cut short was stopped by the cancel flag (the only stop while walking).
        if (listing.truncated) cancelled = true;
        // Subdirectories go on the stack in reverse, so that the first one listed is walked next.
        for (std::size_t i = next_subdir; i-- > 0;) stack_.push_back({std::move(directory.subdirs[i]), false});
        directory.subdirs.clear();
        return cancelled;
    }

    // Keeps the link record of a file path whose link count is not 1 (or not known) and, when
    // links count once, makes every path after the file's first an uncounted link of it. Only
    // such files reach the map; returns false for an uncounted path.
    bool record_links(std::uint32_t id, const detail::Metadata& m) {
        if (m.links == 1 || m.kind == NodeKind::directory) return true;
        if (m.kind == NodeKind::symlink && m.links == 0) return true;  // a link not followed: never asked
        LinkRecord record{m.device, m.inode, m.links, std::nullopt};
        if (context_.count_links_once) {
            const auto [first, inserted] = first_paths_.try_emplace(FileIdentity{m.device, m.inode}, id);
            if (!inserted) {
                record.link_of = first->second;
                // A count the listing did not give: the first path is known to be linked only now.
                if (!tree_.link(first->second)) tree_.set_link(first->second, {m.device, m.inode, m.links, std::nullopt});
            }
        }
        if (record.link_of || m.links != tree_.default_link_count()) tree_.set_link(id, record);
        return !record.link_of;
    }

    ScanTree& tree_;
    const detail::WalkContext& context_;
    const CancelFlag* cancel_;
    const ProgressSink& sink_;
    WalkObserver* observer_;
    const SnapshotConfig& snapshots_;
    std::chrono::steady_clock::time_point next_snapshot_;
    std::vector<std::uint32_t> unfinished_;  // reused by every snapshot
    detail::ListingPool pool_;
    std::vector<Entry> stack_;
    FirstPaths first_paths_;  // files with several links
    std::string path_;  // the current entry's path, reused for every progress event
    std::uint64_t entries_ = 0;
    std::uint64_t bytes_ = 0;
};

}  // namespace

std::expected<ScanTree, EngineError> scan(std::string root, const ScanOptions& options, const CancelFlag* cancel,
                                          const ProgressSink& sink, WalkConfig config) {
    // Callers check the patterns before they start a walk; a list that is not valid leaves nothing out.
    auto exclusions = Exclusions::compile(options.exclusions);
    // Path patterns name entries where they are, whatever way the root was given.
    if (exclusions && exclusions->has_paths())
        if (auto canonical = canonical_path(root)) exclusions->set_walk_root(root, std::move(*canonical));
    const auto mounts = MountTable::load(config.mount_table);
    detail::WalkContext context;
    context.read = {options.include_hidden, options.follow_symlinks, options.compute_allocated,
                    exclusions && !exclusions->empty() ? &*exclusions : nullptr};
    // Without the table no kernel or network file system can be told apart: the walk stays on one.
    context.stay_on_filesystem = options.stay_on_filesystem || !mounts;
    context.enter_network_filesystems = options.enter_network_filesystems;
    context.count_links_once = options.count_links_once;
    context.mounts = mounts ? &*mounts : nullptr;
    context.cancel = cancel;
    // Outlives the walk's tasks, which give their places back when they let go of a directory.
    detail::HoldLimit holds;
    context.holds = &holds;
    auto root_metadata = detail::read_metadata(root, context.read);
    if (!root_metadata) return std::unexpected(EngineError::metadata(root, os_error_text(root_metadata.error())));
    context.root_device = root_metadata->device;

    ScanTree tree(std::move(root));
    tree.set_root_identity({root_metadata->device, root_metadata->inode});
    tree.set_default_link_count(default_link_count);
    tree.set_links_counted_once(options.count_links_once);
    tree.push_node(root_name(tree.root()), std::nullopt, root_metadata->kind, root_metadata->logical_bytes,
                   allocated_of(*root_metadata));
    if (root_metadata->links != default_link_count && root_metadata->kind != NodeKind::directory)
        tree.set_link(ScanTree::root_id, {root_metadata->device, root_metadata->inode, root_metadata->links, std::nullopt});
    if (sink) sink(event::Started{tree.root()});
    bool cancelled = false;
    if (root_metadata->kind == NodeKind::directory) {
        // Said once, as the walk's first error: without the table no mount can be told apart.
        if (!mounts) report_error(tree, sink, tree.root(), mounts.error() + ": the walk stays on this folder's file system");
        if (!exclusions) report_error(tree, sink, tree.root(), exclusions.error() + ": nothing is excluded");
        cancelled = OrderedPass(tree, context, cancel, sink, config.observer, config.snapshots).run(*root_metadata, worker_count(config));
    }
    if (cancelled) tree.finalize_all();
    tree.set_cancelled(cancelled);
    ScanSummary summary = tree.summary();
    if (sink) {
        if (cancelled) {
            sink(event::Cancelled{summary});
        } else {
            sink(event::Completed{summary});
        }
    }
    return tree;
}

}  // namespace corvane

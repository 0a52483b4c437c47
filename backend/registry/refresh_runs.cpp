#include "backend/registry/refresh_runs.hpp"

#include <filesystem>
#include <utility>
#include <vector>

#include "core/records/text.hpp"
#include "core/platform/platform_path.hpp"
#include "core/tree/tree_splice.hpp"
#include "core/walk/walker.hpp"
#include "backend/registry/scan_worker.hpp"
#include "backend/saved_scans/scan_saving.hpp"

namespace corvane::desktop {
namespace {

// What a refresh starts from, read under the registry lock.
struct RefreshBase {
    std::shared_ptr<const ScanTree> tree;
    std::string folder_path;
    ScanOptions options;
    std::vector<std::string> trashed_paths;  // as the refresh began; used when the scan is released meanwhile
    std::optional<std::string> saved_id;     // the saved scan the refreshed scan's tree was saved as
};

std::string_view skip_text(SkipReason reason) {
    switch (reason) {
        case SkipReason::other_filesystem: return "another file system";
        case SkipReason::kernel_filesystem: return "a kernel file system";
        case SkipReason::network_filesystem: return "a network file system";
        case SkipReason::excluded: return "excluded";
        case SkipReason::none: break;
    }
    return "left out";
}

std::expected<RefreshBase, AppError> refresh_base(AppState& state, std::string_view scan_id, std::uint32_t node_id) {
    auto guard = lock_registry(*state.scans);
    if (!guard) return std::unexpected(guard.error());
    auto entry = find_entry(**guard, scan_id);
    if (!entry) return std::unexpected(entry.error());
    if (auto ready = ready_tree(**entry); !ready) return std::unexpected(ready.error());
    // A scan file's folders are not this machine's: a walk of the same path would mix two trees.
    if ((*entry)->source_file) return std::unexpected(AppError::unsafe_path(std::string(imported_scan_reason)));
    const ScanTree& tree = *(*entry)->tree;
    auto path = tree.node_path(node_id);
    if (!path) return std::unexpected(AppError::invalid_node(node_id));
    if (tree.kind(node_id) != NodeKind::directory)
        return std::unexpected(AppError::invalid_path(lossy_utf8(*path) + " is not a directory"));
    // A folder the scan kept without entering: walked on its own it would bring in what the scan's
    // options leave out.
    if (const SkipReason skipped = tree.skip_reason(node_id); skipped != SkipReason::none)
        return std::unexpected(AppError::invalid_path(lossy_utf8(*path) + " was not entered by this scan (" +
                                                      std::string(skip_text(skipped)) + "): scan it on its own"));
    return RefreshBase{(*entry)->tree, std::move(*path), (*entry)->options, (*entry)->trashed_paths, (*entry)->saved_id};
}

// The folder must still be a folder (not a link put in its place) for its walk to fit the tree.
std::expected<void, AppError> check_folder(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (error) return std::unexpected(AppError::invalid_path(lossy_utf8(path) + ": " + os_error_text(error.value())));
    if (!std::filesystem::is_directory(status))
        return std::unexpected(AppError::invalid_path(lossy_utf8(path) + " is not a directory"));
    return {};
}

// What a refresh's worker holds beside its scan: where it starts from and how it walks.
struct RefreshJob {
    std::string base_scan_id;  // the refreshed scan
    RefreshBase base;
    std::uint32_t folder;
    WalkConfig walk;
    std::shared_ptr<SavedScanStore> saved;  // the refreshed tree updates the refreshed scan's saved scan
};

// The items moved to the trash from the refreshed scan that the new tree still shows: those
// outside the refreshed folder. Read when the refresh ends, so a move made meanwhile counts.
std::vector<std::string> trashed_outside(const std::vector<std::string>& trashed, const std::string& folder_path) {
    std::vector<std::string> kept;
    for (const std::string& path : trashed)
        if (!path_within(path, folder_path)) kept.push_back(path);
    return kept;
}

// Stores the outcome in the new entry: complete with the new tree, cancelled with the refreshed
// scan's tree unchanged, or failed. A poisoned lock or a released entry discards it.
void record_refresh(ScanWorker& worker, const RefreshJob& job, std::shared_ptr<const ScanTree> tree, ScanPhase phase,
                    std::string failure) {
    auto guard = worker.registry->lock();
    if (!guard) return;
    ScanMap& scans = **guard;
    const auto found = scans.find(worker.scan_id);
    if (found == scans.end()) return;
    ScanEntry& entry = found->second;
    entry.status = phase;
    if (phase == ScanPhase::failed) {
        entry.error_message = std::move(failure);
        return;
    }
    const auto base = scans.find(job.base_scan_id);
    const std::vector<std::string>& trashed = base == scans.end() ? job.base.trashed_paths : base->second.trashed_paths;
    entry.trashed_paths = phase == ScanPhase::cancelled ? trashed : trashed_outside(trashed, job.base.folder_path);
    entry.stale = !entry.trashed_paths.empty();
    entry.tree = std::move(tree);
}

void walk_and_splice(ScanWorker& worker, const RefreshJob& job) {
    ChannelEvents& stream = *worker.events;
    auto walked = scan(job.base.folder_path, job.base.options, worker.cancel_flag.get(),
                       [&stream](const ScanEvent& event) { stream.on_event(event); }, job.walk);
    if (!walked) {
        // The folder vanished before its walk could begin: failed, and no final event, as a scan.
        record_refresh(worker, job, nullptr, ScanPhase::failed, walked.error().text());
        return;
    }
    if (walked->cancelled()) {
        const ScanSummary summary = job.base.tree->summary();
        stream.on_event(event::Cancelled{summary});  // replaces the walk's own final event
        record_refresh(worker, job, job.base.tree, ScanPhase::cancelled, {});
    } else {
        auto spliced = splice_subtree(*job.base.tree, job.folder, *walked);
        walked = std::unexpected(EngineError{});  // the fresh subtree is copied: free it now
        if (!spliced) {
            record_refresh(worker, job, nullptr, ScanPhase::failed, spliced.error().text());
            return;
        }
        auto tree = std::make_shared<const ScanTree>(std::move(*spliced));
        const ScanSummary summary = tree->summary();
        stream.on_event(event::Completed{summary});
        record_refresh(worker, job, std::move(tree), ScanPhase::complete, {});
    }
    stream.post_final();
}

}  // namespace

std::expected<std::string, AppError> refresh_folder(AppState& state, std::string_view scan_id, std::uint32_t node_id,
                                                    std::unique_ptr<ChannelEvents> stream) {
    auto base = refresh_base(state, scan_id, node_id);
    if (!base) return std::unexpected(base.error());
    if (auto folder = check_folder(base->folder_path); !folder) return std::unexpected(folder.error());
    auto registered = register_scan(state, base->options);
    if (!registered) return std::unexpected(registered.error());
    // A failure marks the refresh failed: the page notices through its status and keeps the
    // refreshed scan.
    return launch_worker(state, std::move(*registered), std::move(stream), "the refresh",
                         [job = RefreshJob{std::string(scan_id), std::move(*base), node_id, state.walk, state.saved_scans}](
                             ScanWorker& worker) {
                             walk_and_splice(worker, job);
                             // The refreshed scan's own saved scan, read now: its save may have
                             // ended while the folder was walked. One that was never saved (its save
                             // failed) gets a new saved scan; nothing else is replaced.
                             auto replace = saved_id_of(*worker.registry, job.base_scan_id);
                             if (!replace) replace = job.base.saved_id;
                             save_finished_scan(job.saved, worker, std::move(replace));
                         });
}

}  // namespace corvane::desktop

/*
 * Starts scans of a folder and answers requests to cancel, release or query them. A start checks
 * the exclusions and the root, registers an entry and hands the walk to a worker, which reports
 * back through that entry: snapshots while it walks, then the outcome. The other calls find the
 * same entry by scan id under the registry lock and do not wait for the worker to end; cancel and
 * release stop it through the entry's cancel flag.
 */
#include "backend/registry/scan_runs.hpp"

#include "core/platform/canonical_path.hpp"
#include "core/walk/dir_reader.hpp"
#include "core/walk/exclusions.hpp"
#include "core/records/text.hpp"
#include "core/walk/walker.hpp"
#include "backend/registry/scan_worker.hpp"
#include "backend/compare/change_store.hpp"
#include "backend/saved_scans/scan_saving.hpp"

namespace corvane::desktop {
namespace {

// The absolute path with every link and relative part resolved; "{root}: {reason}" otherwise.
std::expected<std::string, AppError> canonical_directory(std::string_view root) {
    auto canonical = canonical_path(root);
    if (!canonical) return std::unexpected(AppError::invalid_path(lossy_utf8(root) + ": " + canonical.error()));
    // Only the kind is used below, so the allocated size is not computed.
    const detail::ReadOptions through_links{.include_hidden = true, .follow_symlinks = true, .compute_allocated = false};
    auto metadata = detail::read_metadata(*canonical, through_links);
    if (!metadata || metadata->kind != NodeKind::directory)
        return std::unexpected(AppError::invalid_path(lossy_utf8(*canonical) + " is not a directory"));
    return std::move(*canonical);
}

}  // namespace

// Also the first step of start_scan, so a pattern refused here is refused there with the same
// message.
std::expected<std::string, AppError> exclusions_answer(const std::vector<std::string>& patterns) {
    if (auto checked = check_exclusions(patterns); !checked) return std::unexpected(AppError::invalid_path(checked.error()));
    return "null";
}

std::expected<std::string, AppError> start_scan(AppState& state, std::string_view root, const ScanOptions& options,
                                                std::unique_ptr<ChannelEvents> stream) {
    // Both checks come before register_scan, so a bad pattern or root leaves no entry behind.
    if (auto checked = exclusions_answer(options.exclusions); !checked) return std::unexpected(checked.error());
    auto canonical = canonical_directory(root);
    if (!canonical) return std::unexpected(canonical.error());
    auto registered = register_scan(state, options);
    if (!registered) return std::unexpected(registered.error());
    // The worker gets its own copies of the options and walk settings, because it may go on after
    // this call has returned. The lambda is mutable since it sets the publish hook in its copy,
    // which leaves state.walk unchanged.
    return launch_worker(state, std::move(*registered), std::move(stream), "the scan",
                         [root = std::move(*canonical), options, walk = state.walk,
                          saved = state.saved_scans](ScanWorker& worker) mutable {
                             ChannelEvents& events = *worker.events;
                             // The queries browse the tree walked so far through its snapshots.
                             walk.snapshots.publish = [&worker](std::shared_ptr<const ScanTree> snapshot) {
                                 record_snapshot(*worker.registry, worker.scan_id, std::move(snapshot));
                             };
                             auto outcome = scan(root, options, worker.cancel_flag.get(),
                                                 [&events](const ScanEvent& event) { events.on_event(event); }, walk);
                             record_outcome(*worker.registry, worker.scan_id, outcome);
                             // Only now may the page learn that the scan is over: the entry holds its outcome.
                             events.post_final();
                             // Saving comes after the final event, so the page does not wait for
                             // it.
                             save_finished_scan(saved, worker);
                         });
}

// Only raises the flag and answers the status at that moment, which can still be running; the
// entry stays until release_scan.
std::expected<std::string, AppError> cancel_scan(AppState& state, std::string_view scan_id) {
    auto guard = lock_registry(*state.scans);
    if (!guard) return std::unexpected(guard.error());
    auto entry = find_entry(**guard, scan_id);
    if (!entry) return std::unexpected(entry.error());
    (*entry)->cancel_flag->store(true, std::memory_order_relaxed);
    return status_json(**entry);
}

std::expected<std::string, AppError> release_scan(AppState& state, std::string_view scan_id) {
    std::shared_ptr<const ScanTree> tree;  // freed after the lock is let go: a large tree takes a while
    std::shared_ptr<const ScanTree> snapshot;
    {
        auto guard = lock_registry(*state.scans);
        if (!guard) return std::unexpected(guard.error());
        const auto found = (**guard).find(scan_id);
        if (found == (**guard).end()) return std::unexpected(AppError::scan_not_found(std::string(scan_id)));
        // A running worker stops at its next check and then finds no entry to store its tree in.
        found->second.cancel_flag->store(true, std::memory_order_relaxed);
        // Taken out before the erase, which would otherwise destroy the tree under the lock if the
        // entry held the last reference.
        tree = std::move(found->second.tree);
        snapshot = std::move(found->second.snapshot);
        (**guard).erase(found);
        // scan_id is still read after the erase, so it must not be a view into the erased entry.
        forget_changes_against(**guard, scan_id);
    }
    return "null";
}

std::expected<std::string, AppError> scan_status(AppState& state, std::string_view scan_id) {
    auto guard = lock_registry(*state.scans);
    if (!guard) return std::unexpected(guard.error());
    auto entry = find_entry(**guard, scan_id);
    if (!entry) return std::unexpected(entry.error());
    return status_json(**entry);
}

}  // namespace corvane::desktop

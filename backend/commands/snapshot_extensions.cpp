/*
 * Finds the tree a query should browse and keeps a running walk's extension totals up to date.
 * browsed_tree picks the tree under the registry lock and hands out shared pointers; largest is
 * then called without that lock and guards the totals with its own mutex.
 */
#include "backend/commands/snapshot_extensions.hpp"

#include "core/queries/queries.hpp"

namespace corvane::desktop {

std::vector<ExtensionStat> SnapshotExtensions::largest(const ScanTree& snapshot, std::uint64_t limit) {
    const auto size = static_cast<std::uint32_t>(snapshot.size());
    std::lock_guard lock(mutex_);
    // With 500 nodes counted, a snapshot of 800 adds nodes 500 to 799. One of 300 is counted from
    // scratch and leaves the totals alone, since groups can't be taken back out.
    if (size < counted_) return extension_breakdown(snapshot, limit);  // an older snapshot than the totals'
    add_extension_groups(snapshot, counted_, groups_);
    counted_ = size;
    return largest_extensions(groups_, limit);
}

std::expected<BrowsedTree, AppError> browsed_tree(AppState& state, std::string_view scan_id) {
    auto guard = lock_registry(*state.scans);
    if (!guard) return std::unexpected(guard.error());
    auto entry = find_entry(**guard, scan_id);
    if (!entry) return std::unexpected(entry.error());
    ScanEntry& found = **entry;
    const auto& tree = browsable_tree(found);
    if (!tree) return std::unexpected(AppError::scan_not_ready(found.scan_id));
    if (found.tree) return BrowsedTree{tree, nullptr, found.map_colours};
    // Made under the registry lock, so queries arriving together share one set of totals.
    if (!found.snapshot_extensions) found.snapshot_extensions = std::make_shared<SnapshotExtensions>();
    return BrowsedTree{tree, found.snapshot_extensions, nullptr};
}

}  // namespace corvane::desktop

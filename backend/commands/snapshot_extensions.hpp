// The extension totals of a running walk, kept beside its snapshots: each snapshot only appends
// files to the one before (a file's size and counting are final once recorded), so the totals are
// brought up to a newer snapshot by a pass over the nodes it added, not over the whole tree.
// The map's colours and the extension breakdown during a walk then cost what is new.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/queries/extension_groups.hpp"
#include "core/records/records.hpp"
#include "core/tree/tree.hpp"
#include "backend/registry/app_state.hpp"

namespace corvane::desktop {

class SnapshotExtensions {
public:
    // The `limit` largest extensions of `snapshot`, a snapshot of the walk these totals follow.
    std::vector<ExtensionStat> largest(const ScanTree& snapshot, std::uint64_t limit);

private:
    std::mutex mutex_;
    ExtensionGroups groups_;
    std::uint32_t counted_ = 0;  // the groups hold nodes [0, counted_)
};

// What the queries browse: a scan's finished tree, or its latest snapshot with the walk's
// extension totals (made on first use), taken under the registry lock.
struct BrowsedTree {
    std::shared_ptr<const ScanTree> tree;
    std::shared_ptr<SnapshotExtensions> extensions;  // only for a snapshot
    std::shared_ptr<const std::vector<std::string>> map_colours;  // a finished tree's, once worked out
};
std::expected<BrowsedTree, AppError> browsed_tree(AppState& state, std::string_view scan_id);

}  // namespace corvane::desktop

/*
 * Answers two scan ids with both trees and the index that matches them, taking the registry lock
 * in two short turns. look_up uses the first turn to check both scans and copy out shared
 * pointers, with any index kept so far. When there is none, compared_scans builds one with no lock
 * held, and keep takes the second turn to store it. Since the registry can change between the
 * turns, keep checks both entries again before it stores anything.
 */
#include "backend/compare/change_store.hpp"

#include <algorithm>

#include "core/records/text.hpp"

namespace corvane::desktop {
namespace {

struct Pair {
    std::shared_ptr<const ScanTree> now, base;
    std::shared_ptr<const ChangeIndex> index;  // present when built already
};

// Needs the registry lock held by the caller. The returned pointer shares ownership, so the tree
// can be used after the lock is let go, even if the scan is released.
std::expected<std::shared_ptr<const ScanTree>, AppError> tree_of(ScanMap& scans, std::string_view id) {
    auto entry = find_entry(scans, id);
    if (!entry) return std::unexpected(entry.error());
    if (auto ready = ready_tree(**entry); !ready) return std::unexpected(ready.error());
    return (*entry)->tree;
}

// Null means no index against that base is stored yet, which tells compared_scans to build one.
std::shared_ptr<const ChangeIndex> kept_index(const ScanEntry& entry, std::string_view base_scan_id) {
    const auto found = std::ranges::find(entry.changes, base_scan_id, &KeptChanges::base_scan_id);
    return found == entry.changes.end() ? nullptr : found->index;
}

// Both scans are looked up under one hold of the lock. The newer id is checked first, so when
// neither exists the error names scan_id.
std::expected<Pair, AppError> look_up(AppState& state, std::string_view scan_id, std::string_view base_scan_id) {
    auto guard = lock_registry(*state.scans);
    if (!guard) return std::unexpected(guard.error());
    auto now = tree_of(**guard, scan_id);
    if (!now) return std::unexpected(now.error());
    auto base = tree_of(**guard, base_scan_id);
    if (!base) return std::unexpected(base.error());
    if ((*now)->root() != (*base)->root())
        return std::unexpected(AppError::invalid_path("the scan " + std::string(base_scan_id) + " is of " +
                                                      lossy_utf8((*base)->root()) + ", not of " +
                                                      lossy_utf8((*now)->root())));
    // The find result is dereferenced unchecked: tree_of has just found this id, and the lock is
    // still held.
    return Pair{std::move(*now), std::move(*base), kept_index((**guard).find(scan_id)->second, base_scan_id)};
}

// Keeps the index in the newer scan's entry while both scans are still the ones it was built
// from; answers the index kept (another call may have stored one first).
std::shared_ptr<const ChangeIndex> keep(AppState& state, std::string_view scan_id, std::string_view base_scan_id,
                                        const Pair& pair, std::shared_ptr<const ChangeIndex> built) {
    auto guard = lock_registry(*state.scans);
    // A lock that can't be had costs only the storing; the built index is still a right answer.
    if (!guard) return built;
    ScanMap& scans = **guard;
    const auto now = scans.find(scan_id);
    const auto base = scans.find(base_scan_id);
    // The trees are compared by address as well as the ids. The pair keeps its own trees alive, so
    // a different tree can't turn up at the same address.
    if (now == scans.end() || base == scans.end() || now->second.tree != pair.now || base->second.tree != pair.base)
        return built;  // released meanwhile: answer this once, keep nothing
    // Two calls may build the same index at once. The later one takes the stored index and drops
    // its own, which keeps one index per base id in an entry.
    if (auto kept = kept_index(now->second, base_scan_id)) return kept;
    now->second.changes.push_back({std::string(base_scan_id), built});
    return built;
}

}  // namespace

std::expected<ComparedScans, AppError> compared_scans(AppState& state, std::string_view scan_id,
                                                      std::string_view base_scan_id) {
    auto pair = look_up(state, scan_id, base_scan_id);
    if (!pair) return std::unexpected(pair.error());
    if (!pair->index) {
        auto built = std::make_shared<const ChangeIndex>(ChangeIndex::build(*pair->now, *pair->base));
        pair->index = keep(state, scan_id, base_scan_id, *pair, std::move(built));
    }
    return ComparedScans{std::move(pair->now), std::move(pair->base), std::move(pair->index)};
}

void forget_changes_against(ScanMap& scans, std::string_view released_id) {
    // The released scan may have served as base for several others, so every entry is searched.
    for (auto& [id, entry] : scans)
        std::erase_if(entry.changes, [&](const KeptChanges& kept) { return kept.base_scan_id == released_id; });
}

}  // namespace corvane::desktop

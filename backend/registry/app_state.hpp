// The scan registry: every scan the page still uses, by scan id, behind one poisoning lock.
// An entry stays until release_scan removes it; its tree is shared, so a command or a refresh
// that still holds it finishes on it, outside the lock, and the last holder frees it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/records/records_json.hpp"
#include "core/tree/tree.hpp"
#include "core/walk/walker.hpp"
#include "backend/actions/trash_ledger.hpp"
#include "backend/errors/app_error.hpp"
#include "backend/registry/poison_lock.hpp"

namespace corvane {
class ChangeIndex;
}

namespace corvane::desktop {

class SavedScanStore;
class SnapshotExtensions;

// A change index of this scan against another (backend/compare/change_store).
struct KeptChanges {
    std::string base_scan_id;
    std::shared_ptr<const ChangeIndex> index;
};

enum class ScanPhase : std::uint8_t { running, complete, cancelled, failed };

std::string_view to_string(ScanPhase phase);

struct ScanEntry {
    std::string scan_id;
    // Present once the scan completed or was cancelled; never changed once stored.
    std::shared_ptr<const ScanTree> tree;
    std::optional<std::string> error_message;   // present once the scan failed
    std::shared_ptr<CancelFlag> cancel_flag = std::make_shared<CancelFlag>(false);
    ScanOptions options;                         // how the tree was walked; a refresh walks so again
    bool stale = false;                          // an item of this scan went to the trash
    std::optional<std::string> source_file;      // the scan file a scan was read from, not walked
    std::vector<std::string> trashed_paths;      // the items moved to the trash, raw paths
    // The map's coloured extensions, worked out from the tree on its first map (a pass over the
    // whole tree that every later map of the same tree would repeat), outside the lock, and kept
    // here under it.
    std::shared_ptr<const std::vector<std::string>> map_colours;
    std::vector<KeptChanges> changes;            // dropped when either scan is released
    ScanPhase status = ScanPhase::running;
    // While a walk runs: the latest snapshot of the tree walked so far (unfinished folders
    // marked), which the queries answer from; dropped when the outcome is stored. Never handed
    // to an item action, a refresh, an export or a comparison.
    std::shared_ptr<const ScanTree> snapshot;
    // The walk's extension totals, brought up to each snapshot a map or a breakdown reads.
    std::shared_ptr<SnapshotExtensions> snapshot_extensions;
    // The saved scan this scan's tree was saved as; a refresh of it updates that one alone.
    std::optional<std::string> saved_id;
};

// The reason every item action and a folder refresh give for a scan read from a file.
inline constexpr std::string_view imported_scan_reason =
    "this scan was read from a scan file: its items may not be this computer's files";

// Transparent hashing so a lookup by string_view needs no copy of the key.
struct ScanIdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const noexcept { return std::hash<std::string_view>{}(id); }
};
using ScanMap = std::unordered_map<std::string, ScanEntry, ScanIdHash, std::equal_to<>>;
using ScanRegistry = PoisonLock<ScanMap>;
using RegistryGuard = ScanRegistry::Guard;

class AppState {
public:
    AppState() : scans(std::make_shared<ScanRegistry>()) {}
    // Shared with every scan worker, which stores its outcome after start_scan has answered.
    std::shared_ptr<ScanRegistry> scans;
    // How every scan's walker reads ahead; fixed when the application starts.
    WalkConfig walk;
    // What this program moved to the trash and may put back, for the program's whole run.
    std::shared_ptr<TrashLedger> trash_ledger = std::make_shared<TrashLedger>();
    // Where finished scans are saved; none: nothing is saved or listed.
    std::shared_ptr<SavedScanStore> saved_scans;
    // The most bytes one answer may hold: past it the command answers tooLarge instead. The
    // queries bound what they build themselves (max_answer_record_bytes); this is the last guard
    // of what crosses to the page.
    std::size_t max_answer_bytes = std::size_t{64} << 20;
};

// Takes the registry lock: internal "poisoned lock: another task failed inside" when poisoned.
std::expected<RegistryGuard, AppError> lock_registry(ScanRegistry& registry);
// The entry with exactly this id, or scanNotFound carrying the id.
std::expected<ScanEntry*, AppError> find_entry(ScanMap& scans, std::string_view scan_id);
// The entry's finished tree, or scanNotReady carrying the id (running or failed scans).
std::expected<const ScanTree*, AppError> ready_tree(const ScanEntry& entry);

// Runs `use(entry, tree)` on the scan's entry and finished tree with the registry lock held
// (internal, scanNotFound, scanNotReady), for what must read or change the entry itself: keep
// `use` short, every other command waits for it. `use` returns std::expected<T, AppError>.
template <class Use>
auto with_ready_entry(AppState& state, std::string_view scan_id, Use use)
    -> decltype(use(std::declval<ScanEntry&>(), std::declval<const ScanTree&>())) {
    auto guard = lock_registry(*state.scans);
    if (!guard) return std::unexpected(guard.error());
    auto entry = find_entry(**guard, scan_id);
    if (!entry) return std::unexpected(entry.error());
    auto tree = ready_tree(**entry);
    if (!tree) return std::unexpected(tree.error());
    return use(**entry, **tree);
}

// The scan's finished tree, its pointer taken under the registry lock (internal, scanNotFound,
// scanNotReady). A stored tree never changes and the pointer keeps it alive, even when the scan
// is released meanwhile, so the work on it needs no lock.
std::expected<std::shared_ptr<const ScanTree>, AppError> shared_ready_tree(AppState& state, std::string_view scan_id);

// The tree the queries browse on an entry: the finished tree, or while the walk runs its latest
// snapshot; null before the first one.
inline const std::shared_ptr<const ScanTree>& browsable_tree(const ScanEntry& entry) {
    return entry.tree ? entry.tree : entry.snapshot;
}

// browsable_tree taken under the lock like shared_ready_tree (scanNotReady before the first
// snapshot).
std::expected<std::shared_ptr<const ScanTree>, AppError> shared_browsable_tree(AppState& state, std::string_view scan_id);

// Runs `use(tree)` on the tree shared_browsable_tree answers, outside the registry lock: the
// lookup every query shares. `use` returns std::expected<T, AppError>.
template <class Use>
auto with_browsable_tree(AppState& state, std::string_view scan_id, Use use)
    -> decltype(use(std::declval<const ScanTree&>())) {
    auto tree = shared_browsable_tree(state, scan_id);
    if (!tree) return std::unexpected(tree.error());
    return use(**tree);
}

// Runs `use(tree)` on the scan's finished tree outside the registry lock: the lookup export
// uses, so that a long one holds up no other command. `use` returns std::expected<T, AppError>.
template <class Use>
auto with_ready_tree(AppState& state, std::string_view scan_id, Use use) -> decltype(use(std::declval<const ScanTree&>())) {
    auto tree = shared_ready_tree(state, scan_id);
    if (!tree) return std::unexpected(tree.error());
    return use(**tree);
}

// The ScanStatus record: {"scanId","status","stale","summary","errorMessage"}.
void write_status(json::Writer& w, const ScanEntry& entry);
std::string status_json(const ScanEntry& entry);

}  // namespace corvane::desktop

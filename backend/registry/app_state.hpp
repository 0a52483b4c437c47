// The scan registry: every scan the page still uses, by scan id, behind one poisoning lock.
// An entry stays until release_scan removes it; its tree is shared, so a command or a refresh
// that still holds it finishes on it and the last holder frees it.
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
#include "backend/errors/app_error.hpp"
#include "backend/registry/poison_lock.hpp"

namespace corvane::desktop {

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
    // whole tree that every later map of the same tree would repeat).
    std::optional<std::vector<std::string>> map_colours;
    ScanPhase status = ScanPhase::running;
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
};

// Takes the registry lock: internal "poisoned lock: another task failed inside" when poisoned.
std::expected<RegistryGuard, AppError> lock_registry(ScanRegistry& registry);
// The entry with exactly this id, or scanNotFound carrying the id.
std::expected<ScanEntry*, AppError> find_entry(ScanMap& scans, std::string_view scan_id);
// The entry's finished tree, or scanNotReady carrying the id (running or failed scans).
std::expected<const ScanTree*, AppError> ready_tree(const ScanEntry& entry);

// Runs `use(entry, tree)` on the scan's entry and finished tree with the registry lock held: the
// lookup every query and item command shares (internal, scanNotFound, scanNotReady). `use`
// returns std::expected<T, AppError>; it may change the entry (the map keeps what it worked out
// from the tree there).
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

// As with_ready_entry, for a `use(tree)` that needs the tree alone.
template <class Use>
auto with_ready_tree(AppState& state, std::string_view scan_id, Use use) -> decltype(use(std::declval<const ScanTree&>())) {
    return with_ready_entry(state, scan_id, [&use](ScanEntry&, const ScanTree& tree) { return use(tree); });
}

// The ScanStatus record: {"scanId","status","stale","summary","errorMessage"}.
void write_status(json::Writer& w, const ScanEntry& entry);
std::string status_json(const ScanEntry& entry);

}  // namespace corvane::desktop

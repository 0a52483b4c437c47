/*
 * Looks up scans in the registry and writes their status records. The shared_ lookups go in a
 * fixed order, lock, entry, tree, and the first step that fails supplies the error. They copy the
 * tree's shared_ptr while the guard is held, so the caller can work on the tree after the lock is
 * gone. The status writers take no lock and read the entry as it is passed.
 */
#include "backend/registry/app_state.hpp"

namespace corvane::desktop {

std::string_view to_string(ScanPhase phase) {
    switch (phase) {
        case ScanPhase::running: return "running";
        case ScanPhase::complete: return "complete";
        case ScanPhase::cancelled: return "cancelled";
        case ScanPhase::failed: return "failed";
    }
    return "running";
}

std::expected<RegistryGuard, AppError> lock_registry(ScanRegistry& registry) {
    auto guard = registry.lock();
    if (!guard) return std::unexpected(AppError::poisoned_lock());
    // Moving the guard out keeps the registry locked until the caller drops it.
    return std::move(*guard);
}

std::expected<ScanEntry*, AppError> find_entry(ScanMap& scans, std::string_view scan_id) {
    const auto found = scans.find(scan_id);
    if (found == scans.end()) return std::unexpected(AppError::scan_not_found(std::string(scan_id)));
    // Points into the map: inserting other scans leaves it valid, erasing this one does not, so
    // use it only under the guard.
    return &found->second;
}

std::expected<const ScanTree*, AppError> ready_tree(const ScanEntry& entry) {
    if (!entry.tree) return std::unexpected(AppError::scan_not_ready(entry.scan_id));
    return &*entry.tree;
}

std::expected<std::shared_ptr<const ScanTree>, AppError> shared_ready_tree(AppState& state, std::string_view scan_id) {
    auto guard = lock_registry(*state.scans);
    if (!guard) return std::unexpected(guard.error());
    auto entry = find_entry(**guard, scan_id);
    if (!entry) return std::unexpected(entry.error());
    // Called for its check alone: the raw pointer it answers would keep nothing alive past the
    // lock.
    if (auto ready = ready_tree(**entry); !ready) return std::unexpected(ready.error());
    return (*entry)->tree;
}

std::expected<std::shared_ptr<const ScanTree>, AppError> shared_browsable_tree(AppState& state, std::string_view scan_id) {
    auto guard = lock_registry(*state.scans);
    if (!guard) return std::unexpected(guard.error());
    auto entry = find_entry(**guard, scan_id);
    if (!entry) return std::unexpected(entry.error());
    // The reference names the entry's own pointer; returning it makes the copy before the guard
    // unlocks.
    if (const auto& tree = browsable_tree(**entry)) return tree;
    return std::unexpected(AppError::scan_not_ready((*entry)->scan_id));
}

void write_status(json::Writer& w, const ScanEntry& entry) {
    const std::string_view status = to_string(entry.status);
    w.StartObject();
    w.Key("scanId");
    json::write_text(w, entry.scan_id);
    w.Key("status");
    w.String(status.data(), static_cast<rapidjson::SizeType>(status.size()));
    w.Key("stale");
    w.Bool(entry.stale);
    w.Key("summary");
    // A running walk's snapshot does not count here: the summary stays null until a tree is
    // stored.
    if (entry.tree) json::write(w, entry.tree->summary());
    else w.Null();
    w.Key("errorMessage");
    if (entry.error_message) json::write_text(w, *entry.error_message);
    else w.Null();
    w.EndObject();
}

std::string status_json(const ScanEntry& entry) {
    rapidjson::StringBuffer buffer;
    json::Writer w(buffer);
    write_status(w, entry);
    return {buffer.GetString(), buffer.GetSize()};
}

}  // namespace corvane::desktop

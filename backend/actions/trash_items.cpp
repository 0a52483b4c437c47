#include "backend/actions/trash_items.hpp"

#include <unordered_set>
#include <utility>
#include <vector>

#include "backend/actions/item_actions.hpp"
#include "core/records/text.hpp"

namespace corvane::desktop {
namespace {

// What one item's move gave: its trash id, or why it stayed.
using ItemOutcome = std::expected<std::string, AppError>;

void write_outcome(json::Writer& w, const ItemOutcome& outcome, const char* ok_key) {
    w.StartObject();
    if (outcome) {
        w.Key("ok");
        w.StartObject();
        w.Key(ok_key);
        json::write_text(w, *outcome);
        w.EndObject();
    } else {
        w.Key("error");
        write(w, outcome.error());
    }
    w.EndObject();
}

// "results": one answer per item, in the order asked.
void write_results(json::Writer& w, const std::vector<ItemOutcome>& outcomes, const char* ok_key) {
    w.Key("results");
    w.StartArray();
    for (const ItemOutcome& outcome : outcomes) write_outcome(w, outcome, ok_key);
    w.EndArray();
}

// The scan's own checks, once for the whole call: the same as each item's lookup would give.
std::expected<void, AppError> check_scan(AppState& state, std::string_view scan_id) {
    return with_ready_entry(state, scan_id, [](const ScanEntry& entry, const ScanTree&) -> std::expected<void, AppError> {
        if (entry.source_file) return std::unexpected(AppError::unsafe_path(std::string(imported_scan_reason)));
        return {};
    });
}

// Marks the scan stale with the items moved, looked up afresh (the map may have changed while the
// trash worked), and writes its ScanStatus; the lookup's error otherwise, nothing written.
std::expected<void, AppError> mark_trashed(AppState& state, std::string_view scan_id, std::vector<std::string>& moved_paths,
                                           json::Writer& w) {
    auto guard = lock_registry(*state.scans);
    if (!guard) return std::unexpected(guard.error());
    auto entry = find_entry(**guard, scan_id);
    if (!entry) return std::unexpected(entry.error());
    if (!moved_paths.empty()) (*entry)->stale = true;
    for (std::string& path : moved_paths) (*entry)->trashed_paths.push_back(std::move(path));
    write_status(w, **entry);
    return {};
}

}  // namespace

std::expected<std::string, AppError> trash_items(AppState& state, Platform& platform, std::string_view scan_id,
                                                 std::span<const TrashRequest> items) {
    if (auto scan = check_scan(state, scan_id); !scan) return std::unexpected(scan.error());

    // Every item checked first, as trash_item checks one; those that pass move together.
    std::vector<ItemOutcome> outcomes(items.size());
    std::vector<ItemLocation> locations;
    std::vector<std::size_t> moving;  // the index of each location's item
    std::unordered_set<std::uint32_t> seen;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TrashRequest& request = items[i];
        if (!seen.insert(request.node_id).second) {
            outcomes[i] = std::unexpected(AppError{AppError::Kind::invalid_node,
                "node " + std::to_string(request.node_id) + " is listed more than once: it was considered once"});
            continue;
        }
        auto location = checked_trash_item(state, ItemRef{scan_id, request.node_id, request.expected_path});
        if (!location) {
            outcomes[i] = std::unexpected(location.error());
            continue;
        }
        locations.push_back(std::move(*location));
        moving.push_back(i);
    }

    // The lock is free while the trash works; the platform reaches each item from the root again.
    auto moved = platform.trash_all(locations);
    std::vector<std::string> moved_paths;
    for (std::size_t k = 0; k < moving.size(); ++k) {
        ItemOutcome& outcome = outcomes[moving[k]];
        if (k >= moved.size() || !moved[k]) {
            outcome = std::unexpected(AppError::trash(k < moved.size() ? moved[k].error() : "the trash gave no answer"));
            continue;
        }
        moved_paths.push_back(locations[k].path);
        auto id = state.trash_ledger->add(TrashedItem{std::move(locations[k]), std::move(*moved[k])});
        // The item is in the trash either way; without an id it cannot be put back from here.
        outcome = id ? ItemOutcome(std::move(*id))
                     : std::unexpected(AppError{AppError::Kind::internal, "moved to the trash, but no trash id could be made: " + id.error()});
    }

    const bool any_moved = !moved_paths.empty();
    rapidjson::StringBuffer buffer;
    json::Writer w(buffer);
    w.StartObject();
    write_results(w, outcomes, "trashId");
    w.Key("status");
    if (auto marked = mark_trashed(state, scan_id, moved_paths, w); !marked) {
        // Items moved are answered with their trash ids whatever became of the scan meanwhile
        // (released, or its lock poisoned): without them they could not be put back.
        if (!any_moved) return std::unexpected(marked.error());
        w.Null();
    }
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::expected<std::string, AppError> restore_items(AppState& state, Platform& platform,
                                                   std::span<const std::string> trash_ids) {
    // The ids this program issued and has not put back, each taken once; then those put back
    // together, and those refused kept for another try once their place is free.
    std::vector<ItemOutcome> outcomes(trash_ids.size());
    std::vector<TrashedItem> taken;
    std::vector<std::size_t> restoring;  // the index of each taken item's id
    std::unordered_set<std::string_view> seen;
    for (std::size_t i = 0; i < trash_ids.size(); ++i) {
        const std::string& id = trash_ids[i];
        auto item = seen.insert(id).second ? state.trash_ledger->take(id) : std::nullopt;
        if (!item) {
            outcomes[i] = std::unexpected(AppError::trash("trash id " + lossy_utf8(id) +
                                                          " names no item this program moved to the trash and has not put back"));
            continue;
        }
        taken.push_back(std::move(*item));
        restoring.push_back(i);
    }
    auto restored = platform.restore_all(taken);
    for (std::size_t k = 0; k < restoring.size(); ++k) {
        ItemOutcome& outcome = outcomes[restoring[k]];
        if (k < restored.size() && restored[k]) {
            outcome = lossy_utf8(*restored[k]);
            continue;
        }
        outcome = std::unexpected(AppError::trash(k < restored.size() ? restored[k].error() : "the trash gave no answer"));
        state.trash_ledger->keep(trash_ids[restoring[k]], std::move(taken[k]));
    }

    rapidjson::StringBuffer buffer;
    json::Writer w(buffer);
    w.StartObject();
    write_results(w, outcomes, "path");
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace corvane::desktop

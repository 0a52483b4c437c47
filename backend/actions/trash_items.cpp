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

// The scan's own checks, once for the whole call: the same as each item's lookup would give.
std::expected<void, AppError> check_scan(AppState& state, std::string_view scan_id) {
    return with_ready_entry(state, scan_id, [](const ScanEntry& entry, const ScanTree&) -> std::expected<void, AppError> {
        if (entry.source_file) return std::unexpected(AppError::unsafe_path(std::string(imported_scan_reason)));
        return {};
    });
}

// One item: checked as trash_item checks it, moved, and entered in the ledger.
ItemOutcome trash_one(AppState& state, Platform& platform, std::string_view scan_id, const TrashRequest& request,
                      std::vector<std::string>& moved_paths) {
    const ItemRef item{scan_id, request.node_id, request.expected_path};
    auto location = checked_trash_item(state, item);
    if (!location) return std::unexpected(location.error());
    auto entry = platform.trash(*location);
    if (!entry) return std::unexpected(AppError::trash(entry.error()));
    moved_paths.push_back(location->path);
    auto id = state.trash_ledger->add(TrashedItem{std::move(*location), std::move(*entry)});
    // The item is in the trash either way; without an id it cannot be put back from here.
    if (!id) return std::unexpected(AppError{AppError::Kind::internal, "moved to the trash, but no trash id could be made: " + id.error()});
    return std::move(*id);
}

}  // namespace

std::expected<std::string, AppError> trash_items(AppState& state, Platform& platform, std::string_view scan_id,
                                                 std::span<const TrashRequest> items) {
    if (auto scan = check_scan(state, scan_id); !scan) return std::unexpected(scan.error());

    std::vector<ItemOutcome> outcomes;
    outcomes.reserve(items.size());
    std::vector<std::string> moved_paths;
    std::unordered_set<std::uint32_t> seen;
    for (const TrashRequest& request : items) {
        if (!seen.insert(request.node_id).second) {
            outcomes.emplace_back(std::unexpected(AppError{AppError::Kind::invalid_node,
                "node " + std::to_string(request.node_id) + " is listed more than once: it was considered once"}));
            continue;
        }
        outcomes.push_back(trash_one(state, platform, scan_id, request, moved_paths));
    }

    auto guard = lock_registry(*state.scans);
    if (!guard) return std::unexpected(guard.error());
    auto entry = find_entry(**guard, scan_id);  // looked up afresh: the map may have changed meanwhile
    if (!entry) return std::unexpected(entry.error());
    if (!moved_paths.empty()) (*entry)->stale = true;
    for (std::string& path : moved_paths) (*entry)->trashed_paths.push_back(std::move(path));

    rapidjson::StringBuffer buffer;
    json::Writer w(buffer);
    w.StartObject();
    w.Key("results");
    w.StartArray();
    for (const ItemOutcome& outcome : outcomes) write_outcome(w, outcome, "trashId");
    w.EndArray();
    w.Key("status");
    write_status(w, **entry);
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::expected<std::string, AppError> restore_items(AppState& state, Platform& platform,
                                                   std::span<const std::string> trash_ids) {
    rapidjson::StringBuffer buffer;
    json::Writer w(buffer);
    w.StartObject();
    w.Key("results");
    w.StartArray();
    std::unordered_set<std::string_view> seen;
    for (const std::string& id : trash_ids) {
        ItemOutcome outcome;
        auto item = seen.insert(id).second ? state.trash_ledger->take(id) : std::nullopt;
        if (!item) {
            outcome = std::unexpected(AppError::trash("trash id " + lossy_utf8(id) +
                                                      " names no item this program moved to the trash and has not put back"));
        } else if (auto restored = platform.restore(*item)) {
            outcome = lossy_utf8(*restored);
        } else {
            outcome = std::unexpected(AppError::trash(restored.error()));
            // Still in the trash: once its place is free again, it may be put back.
            state.trash_ledger->keep(id, std::move(*item));
        }
        write_outcome(w, outcome, "path");
    }
    w.EndArray();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace corvane::desktop

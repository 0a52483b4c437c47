#include "backend/actions/item_actions.hpp"

#include <algorithm>

#include "core/platform/canonical_path.hpp"
#include "core/records/text.hpp"

namespace corvane::desktop {

namespace {

// The node's path, when it is the one the user was shown.
std::expected<std::string, AppError> shown_node_path(const ScanTree& tree, const ItemRef& item) {
    auto path = tree.node_path(item.node_id);
    if (!path) return std::unexpected(AppError::invalid_node(item.node_id));
    if (item.expected_path) {
        // Compared as the page was given it: the path's text form.
        std::string actual = lossy_utf8(*path);
        if (actual != *item.expected_path)
            return std::unexpected(AppError{AppError::Kind::invalid_node,
                                            "node " + std::to_string(item.node_id) + " is " + actual + ", not " +
                                                *item.expected_path + ": nothing was done"});
    }
    return std::move(*path);
}

}  // namespace

std::expected<ItemLocation, AppError> resolve_item(AppState& state, const ItemRef& item) {
    return with_ready_entry(state, item.scan_id, [&](const ScanEntry& entry, const ScanTree& tree) -> std::expected<ItemLocation, AppError> {
        // A scan file's paths come from the file, not from this machine: never act on them.
        if (entry.source_file) return std::unexpected(AppError::unsafe_path(std::string(imported_scan_reason)));
        auto path = shown_node_path(tree, item);
        if (!path) return std::unexpected(path.error());
        return ItemLocation{tree.root(), std::move(*path), tree.root_identity()};
    });
}

std::expected<std::string, AppError> reveal_item(AppState& state, Platform& platform, const ItemRef& item) {
    auto location = resolve_item(state, item);
    if (!location) return std::unexpected(location.error());
    if (auto shown = platform.reveal(*location); !shown) return std::unexpected(AppError::io(shown.error()));
    return "null";
}

std::expected<std::string, AppError> open_item(AppState& state, Platform& platform, const ItemRef& item) {
    auto location = resolve_item(state, item);
    if (!location) return std::unexpected(location.error());
    // The raw bytes: a name that is not valid UTF-8 must open itself, not a name with U+FFFD.
    if (auto opened = platform.open(*location); !opened) return std::unexpected(AppError::io(opened.error()));
    return "null";
}

namespace {

std::expected<bool, AppError> already_trashed(AppState& state, std::string_view scan_id, const std::string& path) {
    return with_ready_entry(state, scan_id, [&](const ScanEntry& entry, const ScanTree&) -> std::expected<bool, AppError> {
        return std::ranges::find(entry.trashed_paths, path) != entry.trashed_paths.end();
    });
}

}  // namespace

std::expected<ItemLocation, AppError> checked_trash_item(AppState& state, const ItemRef& item) {
    auto location = resolve_item(state, item);
    if (!location) return location;
    if (item.node_id == ScanTree::root_id) return std::unexpected(AppError::unsafe_path("refusing to trash the scan root"));
    // An item this scan already moved is gone from its folder: say so rather than that its path
    // (which no longer resolves) lies outside the root.
    auto trashed = already_trashed(state, item.scan_id, location->path);
    if (!trashed) return std::unexpected(trashed.error());
    if (*trashed) return std::unexpected(AppError::trash(lossy_utf8(location->path) + " is already in the trash"));
    // An item another program deleted or moved away since the scan is said to be out of reach,
    // with the system's reason, rather than to lie outside the root.
    if (auto entry = canonical_entry_path(location->path); !entry)
        return std::unexpected(AppError::io(lossy_utf8(location->path) + " cannot be reached: " + entry.error()));
    if (!canonically_within(location->path, location->root))
        return std::unexpected(AppError::unsafe_path(lossy_utf8(location->path) + " is outside the scanned root"));
    return location;
}

std::expected<std::string, AppError> trash_item(AppState& state, Platform& platform, const ItemRef& item) {
    auto location = checked_trash_item(state, item);
    if (!location) return std::unexpected(location.error());
    // The lock is free while the trash works: moving a large folder may take long. The platform
    // reaches the item from the root again, so nothing swapped meanwhile can send another there.
    if (auto trashed = platform.trash(*location); !trashed) return std::unexpected(AppError::trash(trashed.error()));
    auto guard = lock_registry(*state.scans);
    if (!guard) return std::unexpected(guard.error());
    auto entry = find_entry(**guard, item.scan_id);  // looked up afresh: the map may have changed meanwhile
    if (!entry) return std::unexpected(entry.error());
    (*entry)->stale = true;
    (*entry)->trashed_paths.push_back(std::move(location->path));
    return status_json(**entry);
}

void write(json::Writer& w, const VolumeInfo& volume) {
    w.StartObject();
    w.Key("name");
    json::write_text(w, volume.name);
    w.Key("mountPoint");
    json::write_text(w, volume.mount_point);
    w.Key("fileSystem");
    json::write_text(w, volume.file_system);
    w.Key("totalBytes");
    w.Uint64(volume.total_bytes);
    w.Key("availableBytes");
    w.Uint64(volume.available_bytes);
    w.Key("isRemovable");
    w.Bool(volume.is_removable);
    w.EndObject();
}

std::string list_volumes_json(Platform& platform) {
    rapidjson::StringBuffer buffer;
    json::Writer w(buffer);
    w.StartArray();
    for (const VolumeInfo& volume : platform.list_volumes()) {
        // A mount point that is not valid text could not be scanned from the page; leave it out.
        if (!is_valid_utf8(volume.mount_point)) continue;
        write(w, volume);
    }
    w.EndArray();
    return {buffer.GetString(), buffer.GetSize()};
}

}  // namespace corvane::desktop

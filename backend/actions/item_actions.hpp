// The item commands (reveal, open, trash by scan id and node id, with the path the user was
// shown) and the volume list.
// Results are JSON text; failures are AppErrors.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "backend/actions/platform.hpp"
#include "backend/errors/app_error.hpp"
#include "backend/registry/app_state.hpp"

namespace corvane::desktop {

// The item an action is for: a node of a scan and, when the caller shows it, the path the user
// was shown (as NodeInfo.path gives it). A node id means another entry in another scan, or in a
// refreshed one: when the two paths differ the action touches nothing and answers invalidNode
// naming both.
struct ItemRef {
    std::string_view scan_id;
    std::uint32_t node_id = 0;
    std::optional<std::string> expected_path;
};

// The node's path (raw bytes) with its scan's root, looked up under the registry lock; neither
// checked for existence nor refused for the root.
std::expected<ItemLocation, AppError> resolve_item(AppState& state, const ItemRef& item);

std::expected<std::string, AppError> reveal_item(AppState& state, Platform& platform, const ItemRef& item);
std::expected<std::string, AppError> open_item(AppState& state, Platform& platform, const ItemRef& item);
// Every check before an item is moved to the trash: the scan's own under the lock (imported
// scans, expected_path, the root), then the disk's (which may be slow) with the lock free.
std::expected<ItemLocation, AppError> checked_trash_item(AppState& state, const ItemRef& item);
// Checks, under the lock, that the node is not the root, exists in the tree and lies within the
// scanned root; trashes it with the lock released; then marks the scan stale and answers its
// ScanStatus.
std::expected<std::string, AppError> trash_item(AppState& state, Platform& platform, const ItemRef& item);
// The array of VolumeInfo records.
std::string list_volumes_json(Platform& platform);
void write(json::Writer& w, const VolumeInfo& volume);

}  // namespace corvane::desktop

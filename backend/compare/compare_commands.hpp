// The commands that compare a scan with an older scan of the same folder: the totals, the
// children and largest items with their changes, the entries gone from a folder, and the largest
// changes anywhere. Each takes the index from change_store (built on first use) and works on the
// trees outside the registry lock.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/records.hpp"
#include "backend/errors/app_error.hpp"
#include "backend/registry/app_state.hpp"

namespace corvane::desktop {

enum class ChangeDirection : std::uint8_t { grew, shrank };

// {"grewBytes","shrankBytes","added","removed"}
std::expected<std::string, AppError> compare_scans(AppState& state, std::string_view scan_id,
                                                   std::string_view base_scan_id);
// get_children's ChildrenPage, every NodeInfo followed by "changeLogicalBytes",
// "changeAllocatedBytes" and "isNew".
std::expected<std::string, AppError> get_children_changes(AppState& state, std::string_view scan_id,
                                                          std::string_view base_scan_id,
                                                          std::optional<std::uint32_t> node_id, SortSpec sort,
                                                          std::uint64_t offset, std::uint64_t limit);
// get_top_items' list with the same keys added.
std::expected<std::string, AppError> get_top_items_changes(AppState& state, std::string_view scan_id,
                                                           std::string_view base_scan_id, TopKind kind,
                                                           std::uint64_t limit);
// One page of the older scan's entries anywhere inside the folder `node_id` (of the newer scan)
// that are gone, each the top of what vanished, largest first: {"items":[NodeInfo of the older
// scan…],"total","offset","limit"}, each with its (negative) change and "isNew" false; an item's
// "path" tells where inside the folder it was. A folder that is new has none.
std::expected<std::string, AppError> get_removed(AppState& state, std::string_view scan_id,
                                                 std::string_view base_scan_id, std::uint32_t node_id,
                                                 std::uint64_t offset, std::uint64_t limit);
// The files that grew (or appeared) or shrank the most anywhere in the newer scan: NodeInfo with
// the change keys, largest change first.
std::expected<std::string, AppError> get_top_changes(AppState& state, std::string_view scan_id,
                                                     std::string_view base_scan_id, ChangeDirection direction,
                                                     std::uint64_t limit);

}  // namespace corvane::desktop

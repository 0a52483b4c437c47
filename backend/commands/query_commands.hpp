// The query commands: each looks its scan up under the registry lock and asks the engine.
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

inline constexpr std::uint64_t max_children_limit = 5000;
inline constexpr std::uint64_t max_list_limit = 1000;

// Results as JSON text: a ChildrenPage, an array of NodeInfo, an array of ExtensionStat.
std::expected<std::string, AppError> get_children(AppState& state, std::string_view scan_id,
                                                  std::optional<std::uint32_t> node_id, SortSpec sort,
                                                  std::uint64_t offset, std::uint64_t limit);
std::expected<std::string, AppError> get_top_items(AppState& state, std::string_view scan_id, TopKind kind,
                                                   std::uint64_t limit);
// An array of NodeInfo: the root first, the node last.
std::expected<std::string, AppError> get_node_path(AppState& state, std::string_view scan_id, std::uint32_t node_id);
std::expected<std::string, AppError> get_extension_breakdown(AppState& state, std::string_view scan_id,
                                                             std::uint64_t limit);
// The entries whose name contains `text` (or matches it as a glob when it holds `*` or `?`),
// the limit clamped as the top items': {"total":…,"items":[NodeInfo…]}, largest first.
// Precondition: `text` is a valid search text (search_text_problem).
std::expected<std::string, AppError> find_nodes(AppState& state, std::string_view scan_id, std::string_view text,
                                                std::uint64_t limit);
// One page of the scan's unreadable paths in walk order, the limit clamped as children's:
// {"items":[{"path","message"}…],"total","offset","limit"}.
std::expected<std::string, AppError> get_errors(AppState& state, std::string_view scan_id, std::uint64_t offset,
                                                std::uint64_t limit);

}  // namespace corvane::desktop

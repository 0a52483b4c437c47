// The map of a folder for the page: the engine's layout written as one compact JSON object.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/queries/treemap.hpp"
#include "backend/errors/app_error.hpp"
#include "backend/registry/app_state.hpp"

namespace corvane::desktop {

// The largest width or height a map may be asked for, in device pixels.
inline constexpr std::uint32_t max_treemap_side = 16384;
inline constexpr std::uint32_t default_min_tile = 2;

// {"nodeId","width","height","measure","totalBytes","truncated","extensions":[label…],
//  "tiles":[id,x,y,width,height,depth,colour, id,x,y,…]}: seven numbers per tile, in the
// layout's pre-order; colour 0 is a folder's area, 1 any other file, 2 + k the k-th extension.
// With the tree, "labels" follows: [[tile index, name, size], …] for the tiles large enough.
std::expected<std::string, AppError> get_treemap(AppState& state, std::string_view scan_id,
                                                 std::optional<std::uint32_t> node_id, const TreemapRequest& request);

std::string treemap_json(const Treemap& map, const TreemapRequest& request, const ScanTree* tree = nullptr);

}  // namespace corvane::desktop

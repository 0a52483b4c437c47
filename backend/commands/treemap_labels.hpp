// The names and sizes the map writes on its larger tiles.
#pragma once

#include <cstdint>

#include "core/queries/treemap.hpp"
#include "core/records/records_json.hpp"

namespace corvane::desktop {

// The smallest tile, in device pixels, that gets a label: room for a short name on one line.
inline constexpr std::uint32_t label_min_width = 48;
inline constexpr std::uint32_t label_min_height = 18;
// At most this many labels, the first in pre-order (the outer folders and the larger tiles).
inline constexpr std::size_t max_treemap_labels = 4000;

// [[tile index, name, size], …] for every tile of at least label_min_width × label_min_height
// but the map's root and folders' rests (which carry their folder's id, labelled already); the
// size in the map's measure. The page decides what of it fits.
void write_treemap_labels(json::Writer& w, const Treemap& map, const ScanTree& tree, SizeMeasure measure);

}  // namespace corvane::desktop

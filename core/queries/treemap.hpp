// The map of a folder: every file below it a rectangle whose area is proportional to its size,
// nested by folder and laid out squarified (rows of tiles as close to square as the size order
// allows). A pure function of the finished tree and the request: the same answer every time.
//
// Tiles come in depth-first pre-order. A folder that was split is followed by the tiles of its
// contents, one level deeper; whatever no tile of its own holds (files too small to draw, the
// folder's own allocation) is one "rest" tile carrying the folder's id. A folder that was not
// split (too small, or the tile budget spent) is one tile of its own. Edges are rounded to whole
// pixels from shared values, so neighbours meet exactly: no gaps, no overlaps.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "core/tree/tree.hpp"

namespace corvane {

enum class SizeMeasure : std::uint8_t { logical_bytes, allocated_bytes };

// Colour keys: what a tile is filled with.
inline constexpr std::uint8_t folder_colour = 0;      // a folder drawn whole, or a folder's rest
inline constexpr std::uint8_t other_file_colour = 1;  // a file outside the coloured extensions
inline constexpr std::uint8_t first_extension_colour = 2;  // + the extension's rank
// How many of the scan's largest extensions get a colour of their own.
inline constexpr std::size_t coloured_extensions = 10;

inline constexpr std::size_t max_treemap_tiles = 200'000;

struct TreemapRequest {
    std::uint32_t node = ScanTree::root_id;
    std::uint32_t width = 0;   // device pixels
    std::uint32_t height = 0;
    SizeMeasure measure = SizeMeasure::logical_bytes;
    std::uint32_t min_tile = 2;  // an item smaller than min_tile × min_tile pixels is not drawn alone
};

struct TreemapTile {
    std::uint32_t id = 0;
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    std::uint32_t depth = 0;  // 0 for the map's root
    std::uint8_t colour = folder_colour;
    friend bool operator==(const TreemapTile&, const TreemapTile&) = default;
};

struct Treemap {
    std::vector<TreemapTile> tiles;         // pre-order, as described above
    std::vector<std::string> extensions;    // labels of the coloured extensions, by rank
    std::uint64_t total_bytes = 0;          // the map root's size in the measure
    bool truncated = false;                 // some folder was drawn whole for lack of tile budget
};

// The size of a node in a measure: allocated falls back to logical where it was not measured,
// as the table's allocated ordering does.
std::uint64_t measured_size(const ScanTree& tree, std::uint32_t id, SizeMeasure measure);

// The labels of the scan's largest extensions (by logical size, as the extension breakdown
// orders them) that get colours of their own, by rank. A pass over the whole tree: callers that
// lay out the same tree often work it out once.
std::vector<std::string> coloured_extension_labels(const ScanTree& tree);

// The layout of `request.node`, or InvalidNode, with file tiles coloured by `coloured` (labels
// by rank). A width or height of 0 gives no tiles. At most min(width × height / 4,
// max_treemap_tiles) tiles are returned.
std::expected<Treemap, EngineError> treemap_layout(const ScanTree& tree, const TreemapRequest& request,
                                                   std::span<const std::string> coloured);
// The same, coloured by the tree's own coloured_extension_labels.
std::expected<Treemap, EngineError> treemap_layout(const ScanTree& tree, const TreemapRequest& request);

}  // namespace corvane

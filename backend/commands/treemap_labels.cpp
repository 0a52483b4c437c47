#include "backend/commands/treemap_labels.hpp"

#include <vector>

namespace corvane::desktop {

void write_treemap_labels(json::Writer& w, const Treemap& map, const ScanTree& tree, SizeMeasure measure) {
    w.StartArray();
    // ids[d] is the id of the tile at depth d that the tiles after it are nested in.
    std::vector<std::uint32_t> ids;
    std::size_t written = 0;
    for (std::size_t index = 0; index < map.tiles.size() && written < max_treemap_labels; ++index) {
        const TreemapTile& tile = map.tiles[index];
        if (ids.size() <= tile.depth) ids.resize(tile.depth + 1);
        ids[tile.depth] = tile.id;
        if (tile.depth == 0 || ids[tile.depth - 1] == tile.id || !tree.valid(tile.id)) continue;
        if (tile.width < label_min_width || tile.height < label_min_height) continue;
        w.StartArray();
        w.Uint64(index);
        json::write_text(w, tree.name(tile.id));
        w.Uint64(measured_size(tree, tile.id, measure));
        w.EndArray();
        ++written;
    }
    w.EndArray();
}

}  // namespace corvane::desktop

#include "backend/commands/treemap_command.hpp"

namespace corvane::desktop {
namespace {

std::string_view measure_name(SizeMeasure measure) {
    return measure == SizeMeasure::allocated_bytes ? "allocatedBytes" : "logicalBytes";
}

}  // namespace

std::string treemap_json(const Treemap& map, const TreemapRequest& request) {
    rapidjson::StringBuffer buffer;
    // About 30 bytes per tile: reserving up front spares the buffer's regrowth.
    buffer.Reserve(256 + map.tiles.size() * 32);
    json::Writer w(buffer);
    w.StartObject();
    w.Key("nodeId");
    w.Uint(request.node);
    w.Key("width");
    w.Uint(request.width);
    w.Key("height");
    w.Uint(request.height);
    w.Key("measure");
    const std::string_view measure = measure_name(request.measure);
    w.String(measure.data(), static_cast<rapidjson::SizeType>(measure.size()));
    w.Key("totalBytes");
    w.Uint64(map.total_bytes);
    w.Key("truncated");
    w.Bool(map.truncated);
    w.Key("extensions");
    w.StartArray();
    for (const std::string& label : map.extensions) json::write_text(w, label);
    w.EndArray();
    w.Key("tiles");
    w.StartArray();
    for (const TreemapTile& tile : map.tiles) {
        w.Uint(tile.id);
        w.Uint(tile.x);
        w.Uint(tile.y);
        w.Uint(tile.width);
        w.Uint(tile.height);
        w.Uint(tile.depth);
        w.Uint(tile.colour);
    }
    w.EndArray();
    w.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

std::expected<std::string, AppError> get_treemap(AppState& state, std::string_view scan_id,
                                                 std::optional<std::uint32_t> node_id, const TreemapRequest& request) {
    TreemapRequest asked = request;
    asked.node = node_id.value_or(ScanTree::root_id);
    auto map = with_ready_entry(state, scan_id, [&](ScanEntry& entry, const ScanTree& tree) -> std::expected<Treemap, AppError> {
        if (!entry.map_colours) entry.map_colours = coloured_extension_labels(tree);
        auto layout = treemap_layout(tree, asked, *entry.map_colours);
        if (!layout) return std::unexpected(AppError::invalid_node(asked.node));
        return std::move(*layout);
    });
    if (!map) return std::unexpected(map.error());
    return treemap_json(*map, asked);
}

}  // namespace corvane::desktop

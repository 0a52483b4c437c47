#include "backend/commands/treemap_command.hpp"

#include "backend/commands/snapshot_extensions.hpp"
#include "backend/commands/treemap_labels.hpp"

namespace corvane::desktop {
namespace {

std::string_view measure_name(SizeMeasure measure) {
    return measure == SizeMeasure::allocated_bytes ? "allocatedBytes" : "logicalBytes";
}

// Works the tree's coloured extensions out, outside the lock, and keeps them on the scan's entry
// for the maps after this one. A scan released meanwhile, or a lock that fails, only costs the
// keeping.
std::shared_ptr<const std::vector<std::string>> work_out_colours(AppState& state, std::string_view scan_id,
                                                                 const std::shared_ptr<const ScanTree>& tree) {
    auto colours = std::make_shared<const std::vector<std::string>>(coloured_extension_labels(*tree));
    auto guard = lock_registry(*state.scans);
    if (!guard) return colours;
    auto entry = find_entry(**guard, scan_id);
    if (!entry) return colours;
    if ((*entry)->tree == tree && !(*entry)->map_colours) (*entry)->map_colours = colours;
    return colours;
}

}  // namespace

std::string treemap_json(const Treemap& map, const TreemapRequest& request, const ScanTree* tree) {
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
    if (tree) {
        w.Key("labels");
        write_treemap_labels(w, map, *tree, request.measure);
    }
    w.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

std::expected<std::string, AppError> get_treemap(AppState& state, std::string_view scan_id,
                                                 std::optional<std::uint32_t> node_id, const TreemapRequest& request) {
    TreemapRequest asked = request;
    asked.node = node_id.value_or(ScanTree::root_id);
    auto source = browsed_tree(state, scan_id);
    if (!source) return std::unexpected(source.error());
    if (source->extensions) {
        // A running walk's map: coloured by the extensions of its snapshot, which the next one
        // may change.
        std::vector<std::string> labels;
        for (ExtensionStat& stat : source->extensions->largest(*source->tree, coloured_extensions))
            labels.push_back(std::move(stat.extension));
        source->map_colours = std::make_shared<const std::vector<std::string>>(std::move(labels));
    }
    if (!source->map_colours) source->map_colours = work_out_colours(state, scan_id, source->tree);
    auto layout = treemap_layout(*source->tree, asked, *source->map_colours);
    if (!layout) return std::unexpected(AppError::invalid_node(asked.node));
    return treemap_json(*layout, asked, source->tree.get());
}

}  // namespace corvane::desktop

#include "core/queries/treemap.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/queries/extension_groups.hpp"
#include "core/queries/queries.hpp"
#include "core/records/saturating.hpp"
#include "core/records/text.hpp"

namespace corvane {
namespace {

struct Box {
    double x0, y0, x1, y1;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
};

// Edges as stored: single precision keeps an item small, and is exact to a thousandth of a pixel
// on the largest map. Neighbours still meet exactly: both convert the same computed edge.
struct Edges {
    float x0, y0, x1, y1;
    Edges(const Box& box)
        : x0(static_cast<float>(box.x0)), y0(static_cast<float>(box.y0)), x1(static_cast<float>(box.x1)),
          y1(static_cast<float>(box.y1)) {}
    Box box() const { return {x0, y0, x1, y1}; }
};

enum class Role : std::uint8_t { file, other_entry, folder, whole_folder, rest };

Role role_of(NodeKind kind) {
    switch (kind) {
        case NodeKind::file: return Role::file;
        case NodeKind::directory: return Role::folder;
        default: return Role::other_entry;
    }
}

// One laid-out item. The contents of a split folder are consecutive entries
// [first, first + count), appended when the folder was split.
struct Placed {
    std::uint32_t id;
    std::uint32_t depth;
    Edges edges;
    Role role;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

struct Sized {
    std::uint64_t size;
    std::uint32_t id;
    NodeKind kind;
};

// Largest first; equal sizes in id order, so the layout never depends on the sort's whims.
bool larger_first(const Sized& a, const Sized& b) { return a.size != b.size ? a.size > b.size : a.id < b.id; }

// The worst aspect ratio of a row of areas (largest `big`, smallest `small`, sum `sum`) laid
// along a side of length `side`.
double worst_ratio(double big, double small, double sum, double side) {
    const double side2 = side * side, sum2 = sum * sum;
    return std::max(side2 * big / sum2, sum2 / (side2 * small));
}

class Layout {
public:
    Layout(const ScanTree& tree, const TreemapRequest& request, std::size_t budget, std::span<const std::string> coloured)
        : tree_(tree), request_(request), budget_(budget), labels_(coloured) {}

    Treemap run() {
        Treemap map;
        map.total_bytes = measured_size(tree_, request_.node, request_.measure);
        if (map.total_bytes == 0 || request_.width == 0 || request_.height == 0) return map;
        if (budget_ == 0) {
            map.truncated = true;
            return map;
        }
        const Box whole{0, 0, static_cast<double>(request_.width), static_cast<double>(request_.height)};
        placed_.reserve(budget_);
        placed_.push_back({request_.node, 0, whole, role_of(tree_.kind(request_.node))});
        // Breadth first: when the budget runs out, the deepest levels are the ones left whole.
        for (std::size_t next = 0; next < placed_.size(); ++next)
            if (placed_[next].role == Role::folder) split(static_cast<std::uint32_t>(next));
        map.extensions.assign(labels_.begin(), labels_.end());
        map.truncated = truncated_;
        write_preorder(map);
        return map;
    }

private:
    void split(std::uint32_t index) {
        const Placed folder = placed_[index];
        const NodeView node = tree_.node(folder.id);
        // One pass reads every child's size; the children may add up to more than the folder
        // where allocated sizes were measured for some entries only, and scaling by the larger
        // sum keeps every tile inside.
        sizes_.resize(node.child_count);
        std::uint64_t children_total = 0;
        for (std::uint32_t i = 0; i < node.child_count; ++i) {
            sizes_[i] = measured_size(tree_, node.first_child + i, request_.measure);
            children_total = saturating_add(children_total, sizes_[i]);
        }
        const double total = static_cast<double>(std::max(measured_size(tree_, folder.id, request_.measure), children_total));
        const Box box = folder.edges.box();
        const double area = box.width() * box.height();
        if (total <= 0 || area <= 0) {
            placed_[index].role = Role::whole_folder;
            return;
        }
        const double scale = area / total;
        const double min_area = static_cast<double>(request_.min_tile) * request_.min_tile;
        // The smallest size that still makes a tile of min_area.
        const double least = min_area / scale;

        drawn_.clear();
        std::uint64_t drawn_total = 0;
        for (std::uint32_t i = 0; i < node.child_count; ++i) {
            const std::uint64_t size = sizes_[i];
            if (size == 0 || static_cast<double>(size) < least) continue;
            const std::uint32_t child = node.first_child + i;
            drawn_.push_back({size, child, tree_.kind(child)});
            drawn_total = saturating_add(drawn_total, size);
        }
        if (drawn_.empty()) {
            placed_[index].role = Role::whole_folder;
            return;
        }
        if (placed_.size() + drawn_.size() + 1 > budget_) {
            placed_[index].role = Role::whole_folder;
            truncated_ = true;
            return;
        }
        std::sort(drawn_.begin(), drawn_.end(), larger_first);

        placed_[index].first = static_cast<std::uint32_t>(placed_.size());
        const bool has_rest = static_cast<double>(drawn_total) < total;
        const Box rest = squarify(folder, scale, has_rest);
        if (has_rest) placed_.push_back({folder.id, folder.depth + 1, rest, Role::rest});
        placed_[index].count = static_cast<std::uint32_t>(placed_.size()) - placed_[index].first;
    }

    // Lays drawn_ out in rows inside the folder's box and returns the box that is left.
    Box squarify(const Placed& folder, double scale, bool has_rest) {
        Box free = folder.edges.box();
        std::size_t begin = 0;
        while (begin < drawn_.size()) {
            const bool columns = free.width() >= free.height();
            const double side = columns ? free.height() : free.width();
            // Only rounding can use up the box before the items: what is left has no pixels.
            if (side <= 0) break;
            const double big = static_cast<double>(drawn_[begin].size) * scale;
            double sum = 0;
            double worst = std::numeric_limits<double>::infinity();
            std::size_t end = begin;
            while (end < drawn_.size()) {
                const double next = static_cast<double>(drawn_[end].size) * scale;
                const double ratio = worst_ratio(big, next, sum + next, side);
                if (ratio > worst) break;
                worst = ratio;
                sum += next;
                ++end;
            }
            const bool last = end == drawn_.size() && !has_rest;
            place_row(folder, begin, end, sum, scale, free, columns, last);
            begin = end;
        }
        return free;
    }

    // One row across the free box's short side; the free box shrinks by the row's thickness.
    void place_row(const Placed& folder, std::size_t begin, std::size_t end, double sum, double scale, Box& free,
                   bool columns, bool last) {
        const double side = columns ? free.height() : free.width();
        const double thickness = sum / side;
        double across = columns ? free.y0 : free.x0;
        const double far_edge = columns ? free.y1 : free.x1;
        double row_end = (columns ? free.x0 : free.y0) + thickness;
        const double box_end = columns ? free.x1 : free.y1;
        if (last || row_end > box_end) row_end = box_end;
        for (std::size_t i = begin; i < end; ++i) {
            const double length = static_cast<double>(drawn_[i].size) * scale / thickness;
            const double stop = i + 1 == end ? far_edge : std::min(across + length, far_edge);
            const Box box = columns ? Box{free.x0, across, row_end, stop} : Box{across, free.y0, stop, row_end};
            placed_.push_back({drawn_[i].id, folder.depth + 1, box, role_of(drawn_[i].kind)});
            across = stop;
        }
        (columns ? free.x0 : free.y0) = row_end;
    }

    std::uint8_t colour_of(const Placed& item) {
        if (item.role == Role::other_entry) return other_file_colour;
        if (item.role != Role::file) return folder_colour;
        lower_ascii(extension_of(tree_.name(item.id)), lowered_);
        const std::string_view label = lowered_.empty() ? no_extension_label : std::string_view(lowered_);
        for (std::size_t rank = 0; rank < labels_.size(); ++rank)
            if (labels_[rank] == label) return static_cast<std::uint8_t>(first_extension_colour + rank);
        return other_file_colour;
    }

    // Edges are never negative: adding a half and truncating rounds to the nearest pixel.
    static std::uint32_t pixel(double edge) { return static_cast<std::uint32_t>(edge + 0.5); }

    // Depth-first pre-order with edges rounded to pixels; an item that rounds to nothing takes
    // its contents with it (they lie inside it).
    void write_preorder(Treemap& map) {
        map.tiles.reserve(placed_.size());
        std::vector<std::uint32_t> stack{0};
        while (!stack.empty()) {
            const Placed& item = placed_[stack.back()];
            stack.pop_back();
            const std::uint32_t x = pixel(item.edges.x0), y = pixel(item.edges.y0);
            const std::uint32_t x1 = pixel(item.edges.x1), y1 = pixel(item.edges.y1);
            if (x1 <= x || y1 <= y) continue;
            map.tiles.push_back({item.id, x, y, x1 - x, y1 - y, item.depth, colour_of(item)});
            for (std::uint32_t i = item.count; i-- > 0;) stack.push_back(item.first + i);
        }
    }

    const ScanTree& tree_;
    const TreemapRequest& request_;
    const std::size_t budget_;
    bool truncated_ = false;
    std::vector<Placed> placed_;
    std::vector<std::uint64_t> sizes_;  // reused for every folder
    std::vector<Sized> drawn_;
    std::span<const std::string> labels_;
    std::string lowered_;
};

}  // namespace

std::uint64_t measured_size(const ScanTree& tree, std::uint32_t id, SizeMeasure measure) {
    // A path whose file counts at another path takes no room: its folder's total leaves it out.
    if (tree.uncounted(id)) return 0;
    const std::uint64_t logical = tree.logical_bytes(id);
    return measure == SizeMeasure::allocated_bytes ? tree.allocated_bytes(id).value_or(logical) : logical;
}

std::expected<Treemap, EngineError> treemap_layout(const ScanTree& tree, const TreemapRequest& request,
                                                   std::span<const std::string> coloured) {
    if (!tree.valid(request.node)) return std::unexpected(EngineError::invalid_node(request.node));
    const std::uint64_t pixels = std::uint64_t{request.width} * request.height;
    const auto budget = static_cast<std::size_t>(std::min<std::uint64_t>(pixels / 4, max_treemap_tiles));
    return Layout(tree, request, budget, coloured).run();
}

std::expected<Treemap, EngineError> treemap_layout(const ScanTree& tree, const TreemapRequest& request) {
    return treemap_layout(tree, request, coloured_extension_labels(tree));
}

std::vector<std::string> coloured_extension_labels(const ScanTree& tree) {
    std::vector<std::string> labels;
    for (ExtensionStat& stat : extension_breakdown(tree, coloured_extensions)) labels.push_back(std::move(stat.extension));
    return labels;
}

}  // namespace corvane

#include "core/queries/queries.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/queries/extension_groups.hpp"
#include "core/queries/name_texts.hpp"
#include "core/tree/selection.hpp"
#include "core/records/text.hpp"

namespace corvane {
namespace {

// Negative, zero or positive, like a three-way byte comparison.
template <class T>
int compare_values(T a, T b) noexcept {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int kind_rank(NodeKind kind) noexcept {
    switch (kind) {
        case NodeKind::directory: return 0;
        case NodeKind::file: return 1;
        case NodeKind::symlink: return 2;
        case NodeKind::other: return 3;
    }
    return 3;
}

// One node as the children ordering sees it. Every ordering is expressed as two numeric keys
// (unused ones are 0), then the names; `desc` negates that whole result, and the id (the listing
// order, since a directory's children have ascending ids) breaks what is still equal. The id
// tie-break makes the order total, so any sort or selection gives what a stable sort would.
// `name` is the name's text form, so two names that read the same compare equal.
struct OrderEntry {
    std::uint64_t primary = 0;
    std::uint64_t secondary = 0;
    std::string_view name;
    std::uint32_t id = 0;
};

OrderEntry order_entry(const ScanTree& tree, std::uint32_t id, SortKey key, NameTexts& texts) {
    OrderEntry entry{.name = texts.text_of(tree.name(id)), .id = id};
    switch (key) {
        case SortKey::name: break;
        case SortKey::logical_bytes: entry.primary = tree.logical_bytes(id); break;
        case SortKey::allocated_bytes:
            entry.secondary = tree.logical_bytes(id);
            entry.primary = tree.allocated_bytes(id).value_or(entry.secondary);
            break;
        case SortKey::kind: entry.primary = static_cast<std::uint64_t>(kind_rank(tree.kind(id))); break;
    }
    return entry;
}

struct OrderBefore {
    bool descending = false;

    bool operator()(const OrderEntry& a, const OrderEntry& b) const noexcept {
        int result = compare_values(a.primary, b.primary);
        if (result == 0) result = compare_values(a.secondary, b.secondary);
        if (result == 0) result = compare_names(a.name, b.name);
        if (descending) result = -result;
        return result != 0 ? result < 0 : a.id < b.id;
    }
};

// Gives each folder of `items` that could not be read completely the message of the first error
// recorded about it: its own, or one of an entry of it that has no node. The tree keeps no index
// from nodes to errors, so the errors are read once for all the items of an answer, and only when
// one of them is marked.
void add_error_texts(const ScanTree& tree, std::span<NodeInfo> items) {
    std::unordered_map<std::uint32_t, std::vector<NodeInfo*>> wanted;
    for (NodeInfo& item : items)
        if (tree.marks(item.id) & (node_mark::read_error | node_mark::incomplete_below)) wanted[item.id].push_back(&item);
    for (std::size_t index = 0; index < tree.error_count() && !wanted.empty(); ++index) {
        const ErrorSite site = tree.error_site(index);
        if (site.kind != ErrorSite::Kind::node && site.kind != ErrorSite::Kind::entry) continue;
        auto found = wanted.find(site.node);
        if (found == wanted.end()) continue;
        for (NodeInfo* item : found->second) item->error_text = std::string(site.message);
        wanted.erase(found);
    }
}

NodeInfo make_info(const ScanTree& tree, std::uint32_t id, std::uint64_t root_logical, std::string path) {
    const NodeView node = tree.node(id);
    NodeInfo info;
    info.id = id;
    info.name = std::string(node.name);
    info.path = std::move(path);
    info.kind = node.kind;
    info.logical_bytes = node.logical_bytes;
    info.allocated_bytes = node.allocated_bytes;
    info.file_count = node.file_count;
    info.directory_count = node.directory_count;
    info.symlink_count = node.symlink_count;
    info.child_count = node.child_count;
    info.percent_of_root = root_logical == 0 ? 0.0
                                             : static_cast<double>(node.logical_bytes) /
                                                   static_cast<double>(root_logical) * 100.0;
    info.skipped = tree.skip_reason(id);
    if (info.skipped != SkipReason::none && info.skipped != SkipReason::excluded) {
        if (auto type = tree.filesystem_type(id)) info.filesystem_type = std::string(*type);
    }
    info.link_count = tree.link_count(id);
    if (const LinkRecord* link = tree.link(id)) info.link_of = link->link_of;
    const std::uint8_t marks = tree.marks(id);
    info.complete = !(marks & node_mark::unfinished);
    info.incomplete_below = node.kind == NodeKind::directory && (marks & node_mark::incomplete_below) != 0;
    return info;
}

// For ids the query took from the tree itself: their paths always rebuild on a complete tree,
// so a failure here is a fault in the tree, not an answer.
NodeInfo info_of_known_node(const ScanTree& tree, std::uint32_t id, std::uint64_t root_logical) {
    return make_info(tree, id, root_logical, tree.node_path(id).value());
}


// A found entry as the search keeps it: the larger logical size first, then the lower id.
struct FoundEntry {
    std::uint64_t size = 0;
    std::uint32_t id = 0;
};

struct LargerFirst {
    bool operator()(const FoundEntry& a, const FoundEntry& b) const noexcept {
        return a.size != b.size ? a.size > b.size : a.id < b.id;
    }
};


}  // namespace

void add_extension_groups(const ScanTree& tree, std::uint32_t from, ExtensionGroups& groups) {
    const auto count = static_cast<std::uint32_t>(tree.size());
    for (std::uint32_t id = from; id < count; ++id)
        if (tree.kind(id) == NodeKind::file && !tree.uncounted(id)) groups.add(tree.name(id), tree.logical_bytes(id), tree.allocated_bytes(id));
}

int compare_names(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto fa = static_cast<unsigned char>(fold_ascii(a[i]));
        const auto fb = static_cast<unsigned char>(fold_ascii(b[i]));
        if (fa != fb) return fa < fb ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // Equal when folded: the exact bytes decide (string_view compares as unsigned bytes).
    const int exact = a.compare(b);
    return exact < 0 ? -1 : (exact > 0 ? 1 : 0);
}

std::string extension_label(std::string_view name) {
    const std::string_view extension = extension_of(name);
    if (extension.empty()) return std::string(no_extension_label);
    std::string label;
    lower_ascii(lossy_utf8(extension), label);
    return label;
}

std::expected<NodeInfo, EngineError> node_info(const ScanTree& tree, std::uint32_t id) {
    if (!tree.valid(id)) return std::unexpected(EngineError::invalid_node(id));
    auto path = tree.node_path(id);
    if (!path) return std::unexpected(std::move(path.error()));
    NodeInfo info = make_info(tree, id, tree.logical_bytes(ScanTree::root_id), std::move(*path));
    add_error_texts(tree, std::span(&info, 1));
    return info;
}

std::expected<std::vector<NodeInfo>, EngineError> node_infos(const ScanTree& tree, std::span<const std::uint32_t> ids) {
    const std::uint64_t root_logical = tree.logical_bytes(ScanTree::root_id);
    std::vector<NodeInfo> items;
    items.reserve(ids.size());
    std::uint64_t used = 0;
    for (const std::uint32_t id : ids) {
        if (!tree.valid(id)) return std::unexpected(EngineError::invalid_node(id));
        items.push_back(info_of_known_node(tree, id, root_logical));
        // At most one path past the limit is ever built.
        used += items.back().path.size() + items.back().name.size();
        if (used > max_answer_record_bytes) return std::unexpected(EngineError::too_large(max_answer_record_bytes));
    }
    add_error_texts(tree, items);
    return items;
}

std::expected<ChildrenPage, EngineError> children_page(const ScanTree& tree, std::uint32_t id, SortSpec sort,
                                                       std::uint64_t offset, std::uint64_t limit) {
    if (!tree.valid(id)) return std::unexpected(EngineError::invalid_node(id));
    const NodeView node = tree.node(id);
    ChildrenPage page{.items = {}, .total = node.child_count, .offset = offset, .limit = limit};
    if (offset >= node.child_count || limit == 0) return page;

    NameTexts texts;
    std::vector<OrderEntry> entries;
    entries.reserve(node.child_count);
    for (std::uint32_t i = 0; i < node.child_count; ++i)
        entries.push_back(order_entry(tree, node.first_child + i, sort.by, texts));
    // Only the entries up to the end of the page need their final place.
    const auto end = static_cast<std::size_t>(offset + std::min<std::uint64_t>(limit, entries.size() - offset));
    select_first(entries, end, OrderBefore{sort.direction == SortDirection::desc});

    std::vector<std::uint32_t> ids;
    ids.reserve(end - offset);
    for (std::size_t i = offset; i < end; ++i) ids.push_back(entries[i].id);
    auto items = node_infos(tree, ids);
    if (!items) return std::unexpected(items.error());
    page.items = std::move(*items);
    return page;
}

std::expected<NodeChain, EngineError> node_chain(const ScanTree& tree, std::uint32_t id) {
    if (!tree.valid(id)) return std::unexpected(EngineError::invalid_node(id));
    std::vector<std::uint32_t> ids;
    for (std::optional<std::uint32_t> at = id; at; at = tree.node(*at).parent) ids.push_back(*at);
    const std::uint64_t root_logical = tree.logical_bytes(ScanTree::root_id);
    NodeChain chain;
    chain.items.reserve(ids.size());
    // From the root down; the folders between get no path (each would repeat its parent's).
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        const bool with_path = *it == ScanTree::root_id || *it == id;
        chain.items.push_back(with_path ? info_of_known_node(tree, *it, root_logical)
                                        : make_info(tree, *it, root_logical, std::string()));
    }
    const std::uint64_t used = chain.items.front().path.size() + chain.items.back().path.size();
    if (used > max_answer_record_bytes) return std::unexpected(EngineError::too_large(max_answer_record_bytes));
    add_error_texts(tree, chain.items);
    return chain;
}

std::expected<std::vector<NodeInfo>, EngineError> top_items(const ScanTree& tree, TopKind kind, std::uint64_t limit) {
    if (limit == 0) return std::vector<NodeInfo>{};
    const NodeKind wanted = kind == TopKind::files ? NodeKind::file : NodeKind::directory;
    // The root is a candidate only as a file: the largest folders never list the scanned folder.
    const std::uint32_t first = kind == TopKind::files ? ScanTree::root_id : ScanTree::root_id + 1;
    const auto count = static_cast<std::uint32_t>(tree.size());

    NameTexts texts;
    BoundedSelection<OrderEntry, OrderBefore> selection(std::min<std::uint64_t>(limit, count), OrderBefore{true});
    for (std::uint32_t id = first; id < count; ++id) {
        if (tree.kind(id) != wanted) continue;
        // A file with several links is listed once, at the path that counts it.
        if (tree.uncounted(id)) continue;
        const std::uint64_t size = tree.logical_bytes(id);
        // Most candidates are smaller than the last one kept: decide those on the size alone.
        if (selection.full() && size < selection.last().primary) continue;
        selection.offer(OrderEntry{.primary = size, .name = texts.text_of(tree.name(id)), .id = id});
    }

    std::vector<std::uint32_t> ids;
    for (const OrderEntry& entry : selection.take_in_order()) ids.push_back(entry.id);
    return node_infos(tree, ids);
}

std::expected<FoundNodes, EngineError> find_by_name(const ScanTree& tree, const NameMatch& match, std::uint64_t limit) {
    const auto count = static_cast<std::uint32_t>(tree.size());
    const std::uint64_t capacity = std::min<std::uint64_t>(limit, count);
    BoundedSelection<FoundEntry, LargerFirst> selection(capacity, LargerFirst{});
    FoundNodes found;
    std::string converted;  // the text form of the rare name that is not valid UTF-8
    for (std::uint32_t id = ScanTree::root_id + 1; id < count; ++id) {
        if (!match.matches(text_in(tree.name(id), converted))) continue;
        ++found.total;
        const std::uint64_t size = tree.logical_bytes(id);
        // Most matches are smaller than the last one kept: decide those on the size alone.
        if (capacity == 0 || (selection.full() && size < selection.last().size)) continue;
        selection.offer({size, id});
    }
    std::vector<std::uint32_t> ids;
    for (const FoundEntry& entry : selection.take_in_order()) ids.push_back(entry.id);
    auto items = node_infos(tree, ids);
    if (!items) return std::unexpected(items.error());
    found.items = std::move(*items);
    return found;
}

std::vector<ExtensionStat> extension_breakdown(const ScanTree& tree, std::uint64_t limit) {
    if (limit == 0) return {};
    ExtensionGroups grouped;
    add_extension_groups(tree, 0, grouped);
    return largest_extensions(grouped, limit);
}

std::vector<ExtensionStat> largest_extensions(const ExtensionGroups& grouped, std::uint64_t limit) {
    if (limit == 0) return {};
    std::vector<const ExtensionGroup*> order;
    order.reserve(grouped.groups().size());
    for (const auto& group : grouped.groups()) order.push_back(&group);
    // Labels are unique, so this order is total.
    const auto before = [](const ExtensionGroup* a, const ExtensionGroup* b) {
        if (a->logical_bytes != b->logical_bytes) return a->logical_bytes > b->logical_bytes;
        return a->label < b->label;
    };
    const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(limit, order.size()));
    select_first(order, kept, before);

    std::vector<ExtensionStat> stats;
    stats.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i)
        stats.push_back({order[i]->label, order[i]->logical_bytes, order[i]->allocated_bytes, order[i]->file_count});
    return stats;
}

}  // namespace corvane

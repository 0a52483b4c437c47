#include "core/tree/tree_splice.hpp"

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/platform/platform_path.hpp"

namespace corvane {
namespace {

// Where a node comes from: the scanned tree, or the fresh walk of the refreshed folder.
struct Source {
    const ScanTree* tree;
    std::uint32_t id;
};

struct PendingDirectory {
    std::uint32_t id;  // in the new tree
    Source source;
};

// The deepest node of `tree` that `path` names or lies below.
std::uint32_t deepest_node_on(const ScanTree& tree, std::string_view path) {
    std::string_view rest = path;
    const std::string& root = tree.root();
    if (!rest.starts_with(root)) return ScanTree::root_id;
    rest.remove_prefix(root.size());
    std::uint32_t at = ScanTree::root_id;
    while (!rest.empty()) {
        while (!rest.empty() && is_path_separator(rest.front())) rest.remove_prefix(1);
        const auto component_end = std::ranges::find_if(rest, is_path_separator);
        const std::string_view component(rest.begin(), component_end);
        rest.remove_prefix(component.size());
        if (component.empty()) break;
        const NodeView view = tree.node(at);
        std::uint32_t found = at;
        for (std::uint32_t child = view.first_child, end = view.first_child + view.child_count; child < end; ++child) {
            if (tree.name(child) == component) {
                found = child;
                break;
            }
        }
        if (found == at) break;
        at = found;
    }
    return at;
}

// The folder `id` is, or the folder that lists it.
std::uint32_t folder_of(const ScanTree& tree, std::uint32_t id) {
    return tree.kind(id) == NodeKind::directory ? id : tree.node(id).parent.value_or(ScanTree::root_id);
}

// The folder whose turn in a walk recorded the error: a folder's own error when the walk reaches
// it, an entry's while the walk lists the entry's folder.
std::uint32_t recording_folder(const ScanTree& tree, const ErrorSite& site) {
    switch (site.kind) {
        case ErrorSite::Kind::node: return folder_of(tree, site.node);
        case ErrorSite::Kind::entry: return site.node;
        case ErrorSite::Kind::path: break;
    }
    return folder_of(tree, deepest_node_on(tree, site.name));
}

// A tree's errors grouped by the folder that recorded them, each folder's in recorded order.
class ErrorsByFolder {
public:
    explicit ErrorsByFolder(const ScanTree& tree) {
        errors_.reserve(tree.error_count());
        for (std::size_t i = 0; i < tree.error_count(); ++i)
            errors_.emplace_back(recording_folder(tree, tree.error_site(i)), i);
        std::ranges::sort(errors_);
    }
    // Pairs of the folder and the error's index.
    std::span<const std::pair<std::uint32_t, std::size_t>> of(std::uint32_t folder) const {
        if (errors_.empty()) return {};
        const auto range = std::ranges::equal_range(errors_, folder, {}, &std::pair<std::uint32_t, std::size_t>::first);
        return {range.begin(), range.end()};
    }

private:
    std::vector<std::pair<std::uint32_t, std::size_t>> errors_;
};

// The nodes' sources and where their errors are found.
struct SpliceSources {
    const ScanTree& base;
    std::uint32_t folder;
    const ScanTree& fresh;
    ErrorsByFolder base_errors{base};
    ErrorsByFolder fresh_errors{fresh};

    Source source_of(const ScanTree& tree, std::uint32_t id) const {
        return &tree == &base && id == folder ? Source{&fresh, ScanTree::root_id} : Source{&tree, id};
    }
    const ErrorsByFolder& errors_of(const ScanTree& tree) const { return &tree == &base ? base_errors : fresh_errors; }
};

// Records the errors its source recorded in the turn of the folder `directory`, once the folder's
// entries are in the new tree.
void copy_errors(ScanTree& out, const PendingDirectory& directory, const SpliceSources& sources) {
    const ScanTree& tree = *directory.source.tree;
    for (const auto& [folder, index] : sources.errors_of(tree).of(directory.source.id)) {
        const ErrorSite site = tree.error_site(index);
        switch (site.kind) {
            case ErrorSite::Kind::node:
                if (site.node == folder) {
                    out.add_node_error(directory.id, site.message);
                } else {  // an entry of the folder that is not a folder itself
                    const std::uint32_t position = site.node - tree.node(folder).first_child;
                    out.add_node_error(out.node(directory.id).first_child + position, site.message);
                }
                break;
            case ErrorSite::Kind::entry: out.add_entry_error(directory.id, site.name, site.message); break;
            case ErrorSite::Kind::path: out.add_error(std::string(site.name), std::string(site.message)); break;
        }
    }
}

// Copies the nodes, their marks and their errors in the walker's order: a directory's entries
// consecutively, then each subdirectory's subtree in listing order (a stack, first listed on top);
// a folder's errors at its turn.
void copy_nodes(ScanTree& out, const SpliceSources& sources) {
    const ScanTree& base = sources.base;
    const Source root = sources.source_of(base, ScanTree::root_id);
    const NodeView root_view = root.tree->node(root.id);
    out.push_node(base.name(ScanTree::root_id), std::nullopt, root_view.kind, root_view.own_logical_bytes,
                  root_view.own_allocated_bytes);
    out.copy_extras(ScanTree::root_id, *root.tree, root.id);
    std::vector<PendingDirectory> pending{{ScanTree::root_id, root}};
    std::vector<PendingDirectory> subdirectories;
    while (!pending.empty()) {
        const PendingDirectory directory = pending.back();
        pending.pop_back();
        const ScanTree& tree = *directory.source.tree;
        const NodeView view = tree.node(directory.source.id);
        subdirectories.clear();
        for (std::uint32_t child = view.first_child, end = view.first_child + view.child_count; child < end; ++child) {
            const Source source = sources.source_of(tree, child);
            const NodeView node = source.tree->node(source.id);
            const std::uint32_t id =
                out.push_node(tree.name(child), directory.id, node.kind, node.own_logical_bytes, node.own_allocated_bytes);
            out.copy_extras(id, *source.tree, source.id);
            if (node.kind == NodeKind::directory) subdirectories.push_back({id, source});
        }
        copy_errors(out, directory, sources);
        pending.insert(pending.end(), subdirectories.rbegin(), subdirectories.rend());
    }
    // A file linked from inside and outside the folder counts once over the whole new tree.
    if (base.links_counted_once() || sources.fresh.links_counted_once()) out.count_links_once();
    out.finalize_all();
}

}  // namespace

std::expected<ScanTree, EngineError> splice_subtree(const ScanTree& base, std::uint32_t folder, const ScanTree& fresh) {
    if (!base.valid(folder) || base.kind(folder) != NodeKind::directory || fresh.size() == 0)
        return std::unexpected(EngineError::invalid_node(folder));
    ScanTree out(base.root());
    // The root is the one the first walk found: a refresh never vouches for a root swapped since.
    if (base.root_identity()) out.set_root_identity(*base.root_identity());
    copy_nodes(out, SpliceSources{base, folder, fresh});
    // A cancelled scan stays partial unless the whole of it was walked again.
    out.set_cancelled(folder == ScanTree::root_id ? fresh.cancelled() : base.cancelled());
    out.set_default_link_count(base.default_link_count());
    return out;
}

}  // namespace corvane

#include "core/tree/tree_splice.hpp"

#include <algorithm>
#include <string_view>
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

// Copies the nodes in the walker's order: a directory's entries consecutively, then each
// subdirectory's subtree in listing order (a stack, first listed on top).
void copy_nodes(ScanTree& out, const ScanTree& base, std::uint32_t folder, const ScanTree& fresh) {
    const auto source_of = [&](const ScanTree& tree, std::uint32_t id) {
        return &tree == &base && id == folder ? Source{&fresh, ScanTree::root_id} : Source{&tree, id};
    };
    const Source root = source_of(base, ScanTree::root_id);
    const NodeView root_view = root.tree->node(root.id);
    out.push_node(base.name(ScanTree::root_id), std::nullopt, root_view.kind, root_view.own_logical_bytes,
                  root_view.own_allocated_bytes);
    std::vector<PendingDirectory> pending{{ScanTree::root_id, root}};
    std::vector<PendingDirectory> subdirectories;
    while (!pending.empty()) {
        const PendingDirectory directory = pending.back();
        pending.pop_back();
        const ScanTree& tree = *directory.source.tree;
        const NodeView view = tree.node(directory.source.id);
        subdirectories.clear();
        for (std::uint32_t child = view.first_child, end = view.first_child + view.child_count; child < end; ++child) {
            const Source source = source_of(tree, child);
            const NodeView node = source.tree->node(source.id);
            const std::uint32_t id =
                out.push_node(tree.name(child), directory.id, node.kind, node.own_logical_bytes, node.own_allocated_bytes);
            if (node.kind == NodeKind::directory && node.child_count > 0) subdirectories.push_back({id, source});
        }
        pending.insert(pending.end(), subdirectories.rbegin(), subdirectories.rend());
    }
    out.finalize_all();
}

// The deepest node of `tree` that `path` names or lies below: the directory whose walk
// reported an error at `path`.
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

std::vector<std::uint32_t> chain_to(const ScanTree& tree, std::uint32_t id) {
    std::vector<std::uint32_t> chain{id};
    for (auto parent = tree.node(id).parent; parent; parent = tree.node(*parent).parent) chain.push_back(*parent);
    std::ranges::reverse(chain);
    return chain;
}

// True when the walk processes `node` before it enters `folder` (neither lies below the other,
// or `node` is an ancestor of it): the first ids where their chains part decide, since siblings
// are walked in listing order.
bool walked_before(const ScanTree& tree, std::uint32_t node, const std::vector<std::uint32_t>& folder_chain) {
    const std::vector<std::uint32_t> chain = chain_to(tree, node);
    const auto [mine, theirs] = std::ranges::mismatch(chain, folder_chain);
    if (mine == chain.end()) return true;  // an ancestor of the folder (or the folder itself)
    if (theirs == folder_chain.end()) return false;
    return *mine < *theirs;
}

void splice_errors(ScanTree& out, const ScanTree& base, std::uint32_t folder, const ScanTree& fresh) {
    const std::string folder_path = base.node_path(folder).value_or(base.root());
    std::vector<const EntryError*> kept;
    for (const EntryError& error : base.errors())
        if (!path_within(error.path, folder_path)) kept.push_back(&error);
    const std::vector<std::uint32_t> folder_chain = chain_to(base, folder);
    // The kept errors are in walk order, so those walked before the folder come first.
    const auto insert_at = std::ranges::partition_point(kept, [&](const EntryError* error) {
        return walked_before(base, deepest_node_on(base, error->path), folder_chain);
    });
    for (auto it = kept.begin(); it != insert_at; ++it) out.add_error((*it)->path, (*it)->message);
    for (const EntryError& error : fresh.errors()) out.add_error(error.path, error.message);
    for (auto it = insert_at; it != kept.end(); ++it) out.add_error((*it)->path, (*it)->message);
}

}  // namespace

std::expected<ScanTree, EngineError> splice_subtree(const ScanTree& base, std::uint32_t folder, const ScanTree& fresh) {
    if (!base.valid(folder) || base.kind(folder) != NodeKind::directory || fresh.size() == 0)
        return std::unexpected(EngineError::invalid_node(folder));
    ScanTree out(base.root());
    copy_nodes(out, base, folder, fresh);
    splice_errors(out, base, folder, fresh);
    out.set_cancelled(base.cancelled());
    return out;
}

}  // namespace corvane

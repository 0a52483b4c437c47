// Builds small trees for tests in the order the walker records them: a directory's entries
// consecutively, then the subtree of each subdirectory in listing order.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/platform/platform_path.hpp"
#include "core/tree/tree.hpp"

namespace corvane {

// How a test failure shows an error: "path: message".
inline void PrintTo(const EntryError& error, std::ostream* out) { *out << '"' << error.path << ": " << error.message << '"'; }

}  // namespace corvane

namespace corvane::testing {

// A path as the tree joins it: `root`, then `relative` whose '/' become this system's separator.
inline std::string below(std::string root, std::string relative) {
    for (char& c : relative)
        if (c == '/') c = path_separator;
    return root + path_separator + relative;
}

struct Entry {
    std::string name;
    NodeKind kind = NodeKind::file;
    std::uint64_t size = 0;
    std::optional<std::uint64_t> allocated;
    std::vector<Entry> children;
};

inline Entry file(std::string name, std::uint64_t size, std::optional<std::uint64_t> allocated = std::nullopt) {
    return {std::move(name), NodeKind::file, size, allocated, {}};
}
inline Entry dir(std::string name, std::vector<Entry> children, std::optional<std::uint64_t> allocated = std::nullopt) {
    return {std::move(name), NodeKind::directory, 0, allocated, std::move(children)};
}
inline Entry link(std::string name) { return {std::move(name), NodeKind::symlink, 0, std::nullopt, {}}; }

namespace detail {
inline void record_children(ScanTree& tree, std::uint32_t parent, const Entry& entry) {
    std::vector<std::uint32_t> ids;
    for (const Entry& child : entry.children)
        ids.push_back(tree.push_node(child.name, parent, child.kind, child.size, child.allocated));
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (entry.children[i].kind == NodeKind::directory) record_children(tree, ids[i], entry.children[i]);
}
}  // namespace detail

// The root entry's name is ignored: the tree names its root after `root_path`.
inline ScanTree build_tree(const Entry& root, std::string root_path = "/scan/root") {
    ScanTree tree(std::move(root_path));
    const std::string& path = tree.root();
    std::size_t name_start = path.size();
    while (name_start > 0 && !is_path_separator(path[name_start - 1])) --name_start;
    std::string root_name = path.substr(name_start);
    const auto id = tree.push_node(root_name, std::nullopt, root.kind, root.size, root.allocated);
    detail::record_children(tree, id, root);
    tree.finalize_all();
    return tree;
}

}  // namespace corvane::testing

// Read-only queries over a finished ScanTree.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "core/queries/extension_groups.hpp"
#include "core/queries/name_match.hpp"
#include "core/records/records.hpp"
#include "core/tree/tree.hpp"

namespace corvane {

// ASCII-only case folding first, then the exact bytes; shorter prefix first.
int compare_names(std::string_view a, std::string_view b);
// The group label of a file name: the text form of its extension (invalid UTF-8 as U+FFFD),
// ASCII-lowered, without the dot; or "no extension".
std::string extension_label(std::string_view name);

// The most bytes of paths and names the records of one answer hold together. A walk has no depth
// limit, so a path can be long: a page of a deep folder's children past this refuses with
// too_large (ask for fewer) instead of growing without bound.
inline constexpr std::uint64_t max_answer_record_bytes = std::uint64_t{32} << 20;

std::expected<NodeInfo, EngineError> node_info(const ScanTree& tree, std::uint32_t id);
// The records of `ids` in their order.
std::expected<std::vector<NodeInfo>, EngineError> node_infos(const ScanTree& tree, std::span<const std::uint32_t> ids);
// The lists below refuse with too_large past max_answer_record_bytes.
std::expected<ChildrenPage, EngineError> children_page(const ScanTree& tree, std::uint32_t id, SortSpec sort,
                                                       std::uint64_t offset, std::uint64_t limit);
// The NodeInfo of every node from the root down to `id`, both included, or InvalidNode; only the
// root's and the node's carry their paths (NodeChain).
std::expected<NodeChain, EngineError> node_chain(const ScanTree& tree, std::uint32_t id);
std::expected<std::vector<NodeInfo>, EngineError> top_items(const ScanTree& tree, TopKind kind, std::uint64_t limit);
// The entries below the root whose name matches (the root is the scan itself, never a find):
// how many in all, and the `limit` largest by logical size, ties by node id.
std::expected<FoundNodes, EngineError> find_by_name(const ScanTree& tree, const NameMatch& match, std::uint64_t limit);
std::vector<ExtensionStat> extension_breakdown(const ScanTree& tree, std::uint64_t limit);
// Adds the counted files among nodes [from, size()) to `groups`. A walk's snapshots only append
// files (a file's size and counting are final once recorded), so groups that already hold a
// previous snapshot's nodes [0, from) become the later snapshot's this way.
void add_extension_groups(const ScanTree& tree, std::uint32_t from, ExtensionGroups& groups);
// The `limit` largest groups by logical size, ties by label, as extension_breakdown orders them.
std::vector<ExtensionStat> largest_extensions(const ExtensionGroups& groups, std::uint64_t limit);

}  // namespace corvane

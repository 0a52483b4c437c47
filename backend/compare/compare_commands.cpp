/*
 * Answers the comparison commands with JSON text. Each command first gets both trees and their
 * index from compared_scans, then runs its query on them and writes the result into a local
 * buffer. Failures return before any JSON is written, so a caller gets a whole answer or an
 * AppError. The listing commands share write_changed for the shape of an item; most list nodes of
 * the newer tree through write_changed_list, while get_removed lists nodes of the older one and
 * works out their changes itself.
 */
#include "backend/compare/compare_commands.hpp"

#include <algorithm>

#include "core/compare/change_index.hpp"
#include "core/compare/change_json.hpp"
#include "core/queries/queries.hpp"
#include "core/records/records_json.hpp"
#include "backend/commands/query_commands.hpp"
#include "backend/compare/change_store.hpp"

namespace corvane::desktop {
namespace {

// Writes the NodeInfo's keys as its own writer does, then the change keys after them.
void write_changed(json::Writer& w, const NodeInfo& info, const NodeChange& change) {
    w.StartObject();
    json::write_keys(w, info);
    w.Key("changeLogicalBytes");
    w.Int64(change.logical_bytes);
    w.Key("changeAllocatedBytes");
    w.Int64(change.allocated_bytes);
    w.Key("isNew");
    w.Bool(change.is_new);
    w.EndObject();
}

// The items must come from the newer tree, because each id is looked up there. Ids of the older
// tree number other nodes.
void write_changed_list(json::Writer& w, const ComparedScans& pair, const std::vector<NodeInfo>& items) {
    w.StartArray();
    for (const NodeInfo& info : items) write_changed(w, info, pair.index->change(*pair.now, *pair.base, info.id));
    w.EndArray();
}

// Copies the text out, as the buffer ends with the calling function.
std::string text_of(const rapidjson::StringBuffer& buffer) { return {buffer.GetString(), buffer.GetSize()}; }

}  // namespace

std::expected<std::string, AppError> compare_scans(AppState& state, std::string_view scan_id,
                                                   std::string_view base_scan_id) {
    auto pair = compared_scans(state, scan_id, base_scan_id);
    if (!pair) return std::unexpected(pair.error());
    // The reference points into the index, which pair keeps alive until the text is written.
    const ChangeTotals& totals = pair->index->totals();
    rapidjson::StringBuffer buffer;
    json::Writer w(buffer);
    json::write(w, totals);
    return text_of(buffer);
}

std::expected<std::string, AppError> get_children_changes(AppState& state, std::string_view scan_id,
                                                          std::string_view base_scan_id,
                                                          std::optional<std::uint32_t> node_id, SortSpec sort,
                                                          std::uint64_t offset, std::uint64_t limit) {
    auto pair = compared_scans(state, scan_id, base_scan_id);
    if (!pair) return std::unexpected(pair.error());
    // Without a node id the page is that of the scan's root.
    const std::uint32_t node = node_id.value_or(ScanTree::root_id);
    // A limit above the maximum is cut down to it, not refused.
    auto page = children_page(*pair->now, node, sort, offset, std::min(limit, max_children_limit));
    if (!page) return std::unexpected(AppError::of_query(page.error()));
    rapidjson::StringBuffer buffer;
    json::Writer w(buffer);
    w.StartObject();
    w.Key("items");
    write_changed_list(w, *pair, page->items);
    w.Key("total");
    w.Uint64(page->total);
    w.Key("offset");
    w.Uint64(page->offset);
    w.Key("limit");
    w.Uint64(page->limit);
    w.EndObject();
    return text_of(buffer);
}

std::expected<std::string, AppError> get_top_items_changes(AppState& state, std::string_view scan_id,
                                                           std::string_view base_scan_id, TopKind kind,
                                                           std::uint64_t limit) {
    auto pair = compared_scans(state, scan_id, base_scan_id);
    if (!pair) return std::unexpected(pair.error());
    auto items = top_items(*pair->now, kind, std::min(limit, max_list_limit));
    if (!items) return std::unexpected(AppError::of_query(items.error()));
    rapidjson::StringBuffer buffer;
    json::Writer w(buffer);
    write_changed_list(w, *pair, *items);
    return text_of(buffer);
}

std::expected<std::string, AppError> get_removed(AppState& state, std::string_view scan_id,
                                                 std::string_view base_scan_id, std::uint32_t node_id,
                                                 std::uint64_t offset, std::uint64_t limit) {
    auto pair = compared_scans(state, scan_id, base_scan_id);
    if (!pair) return std::unexpected(pair.error());
    // node_id belongs to the newer scan, so it is checked against that tree before base_of
    // translates it into an id of the older one.
    if (!pair->now->valid(node_id)) return std::unexpected(AppError::invalid_node(node_id));
    const std::uint64_t clamped = std::min(limit, max_children_limit);
    // Empty for a folder with no counterpart in the older scan. That leads to an empty list with a
    // total of 0, not to an error.
    const std::optional<std::uint32_t> before = pair->index->base_of(node_id);
    const std::vector<std::uint32_t> removed =
        before ? removed_below(*pair->index, *pair->base, *before) : std::vector<std::uint32_t>{};
    // With 10 removed entries, offset 8 and limit 5 give first 8 and end 8 + min(5, 2) = 10.
    // Offset 20 gives first 10 and end 10, an empty page. Adding only what is left after first
    // also keeps a huge offset or limit from overflowing the sum.
    const std::uint64_t first = std::min<std::uint64_t>(offset, removed.size());
    const std::uint64_t end = first + std::min<std::uint64_t>(clamped, removed.size() - first);
    // Only the page's slice is turned into NodeInfos, read from the older tree. The loop below
    // pairs infos[i] with removed[first + i], so both must stay in the same order.
    const auto infos = node_infos(*pair->base, std::span(removed).subspan(static_cast<std::size_t>(first),
                                                                          static_cast<std::size_t>(end - first)));
    if (!infos) return std::unexpected(AppError::of_query(infos.error()));
    rapidjson::StringBuffer buffer;
    json::Writer w(buffer);
    w.StartObject();
    w.Key("items");
    w.StartArray();
    for (std::size_t i = 0; i < infos->size(); ++i) {
        const NodeInfo& info = (*infos)[i];
        // A hard link's path that counted at another path took nothing away with it.
        const bool counted = !pair->base->uncounted(removed[static_cast<std::size_t>(first) + i]);
        // Only the change becomes 0 for an uncounted path; the item's own size keys still show its
        // old size.
        const std::uint64_t logical = counted ? info.logical_bytes : 0;
        // An unknown allocated size counts as 0.
        const std::uint64_t allocated = counted ? info.allocated_bytes.value_or(0) : 0;
        // The sizes are unsigned, so each is capped at INT64_MAX before the cast; the negated
        // value then always fits. A file of 50 bytes gives -50.
        const NodeChange gone{-static_cast<std::int64_t>(std::min<std::uint64_t>(logical, INT64_MAX)),
                              -static_cast<std::int64_t>(std::min<std::uint64_t>(allocated, INT64_MAX)), false};
        write_changed(w, info, gone);
    }
    w.EndArray();
    w.Key("total");
    // The count of all removed entries, not of this page, so a caller can tell how many pages
    // there are.
    w.Uint64(removed.size());
    w.Key("offset");
    // The offset is given back as asked, even past the end, while the limit is the one applied
    // after the cut.
    w.Uint64(offset);
    w.Key("limit");
    w.Uint64(clamped);
    w.EndObject();
    return text_of(buffer);
}

std::expected<std::string, AppError> get_top_changes(AppState& state, std::string_view scan_id,
                                                     std::string_view base_scan_id, ChangeDirection direction,
                                                     std::uint64_t limit) {
    auto pair = compared_scans(state, scan_id, base_scan_id);
    if (!pair) return std::unexpected(pair.error());
    // Growth takes in files that are new, but shrinking leaves out files that are gone; those are
    // listed by get_removed.
    const ChangeKind kind = direction == ChangeDirection::grew ? ChangeKind::grew_or_added : ChangeKind::shrank;
    const auto changes = largest_changes(*pair->index, *pair->now, *pair->base, kind, std::min(limit, max_list_limit));
    std::vector<std::uint32_t> ids;
    ids.reserve(changes.size());
    // now_id is dereferenced unchecked, so only a kind whose entries all exist in the newer scan
    // may be asked for above.
    for (const ChangedEntry& entry : changes) ids.push_back(*entry.now_id);
    // The infos are fetched by the ids in their order, which carries the ranking by size of change
    // into the answer.
    const auto items = node_infos(*pair->now, ids);
    if (!items) return std::unexpected(AppError::of_query(items.error()));
    rapidjson::StringBuffer buffer;
    json::Writer w(buffer);
    write_changed_list(w, *pair, *items);
    return text_of(buffer);
}

}  // namespace corvane::desktop

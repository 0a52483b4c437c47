/*
 * Turns browsing requests about one scan into JSON text. A limit, where there is one, is cut to
 * its cap before the engine sees it; the engine then runs in a callback that is lent the tree, and
 * its error becomes an AppError there. The JSON is mostly written from the result after the
 * callback. Two commands differ: the extension breakdown holds the tree itself so that it can
 * reach a walk's running totals, and the error page writes its JSON inside the callback.
 */
#include "backend/commands/query_commands.hpp"

#include <algorithm>

#include "core/queries/queries.hpp"
#include "core/records/records_json.hpp"
#include "backend/commands/snapshot_extensions.hpp"

namespace corvane::desktop {

// Each query works on the scan's tree outside the registry lock (with_browsable_tree), so a long
// one holds up no other command; while a walk runs, on its latest snapshot.

std::expected<std::string, AppError> get_children(AppState& state, std::string_view scan_id,
                                                  std::optional<std::uint32_t> node_id, SortSpec sort,
                                                  std::uint64_t offset, std::uint64_t limit) {
    const std::uint32_t node = node_id.value_or(ScanTree::root_id);
    const std::uint64_t clamped = std::min(limit, max_children_limit);
    auto page = with_browsable_tree(state, scan_id, [&](const ScanTree& tree) -> std::expected<ChildrenPage, AppError> {
        auto page = children_page(tree, node, sort, offset, clamped);
        if (!page) return std::unexpected(AppError::of_query(page.error()));
        // The dereferenced result is an lvalue, so without the move the whole page would be copied
        // into the returned value.
        return std::move(*page);
    });
    if (!page) return std::unexpected(page.error());
    // Written after the callback has returned, so a page must not refer into the tree; get_errors
    // shows the other way round, for records that do.
    return json::to_json(*page);
}

std::expected<std::string, AppError> get_top_items(AppState& state, std::string_view scan_id, TopKind kind,
                                                   std::uint64_t limit) {
    const std::uint64_t clamped = std::min(limit, max_list_limit);
    auto items = with_browsable_tree(state, scan_id, [&](const ScanTree& tree) -> std::expected<std::vector<NodeInfo>, AppError> {
        auto items = top_items(tree, kind, clamped);
        if (!items) return std::unexpected(AppError::of_query(items.error()));
        return std::move(*items);
    });
    if (!items) return std::unexpected(items.error());
    return json::to_json(*items);
}

std::expected<std::string, AppError> get_node_path(AppState& state, std::string_view scan_id, std::uint32_t node_id) {
    auto chain = with_browsable_tree(state, scan_id, [&](const ScanTree& tree) -> std::expected<NodeChain, AppError> {
        auto chain = node_chain(tree, node_id);
        if (!chain) return std::unexpected(AppError::of_query(chain.error()));
        return std::move(*chain);
    });
    if (!chain) return std::unexpected(chain.error());
    return json::to_json(*chain);
}

std::expected<std::string, AppError> get_extension_breakdown(AppState& state, std::string_view scan_id,
                                                             std::uint64_t limit) {
    const std::uint64_t clamped = std::min(limit, max_list_limit);
    // Taken through browsed_tree because the totals are needed beside the tree. The shared
    // pointers in the result keep both alive after the registry lock is gone.
    auto source = browsed_tree(state, scan_id);
    if (!source) return std::unexpected(source.error());
    // The totals exist for a snapshot and not for a finished tree, which is counted from its first
    // node on each call.
    if (source->extensions) return json::to_json(source->extensions->largest(*source->tree, clamped));
    return json::to_json(extension_breakdown(*source->tree, clamped));
}

std::expected<std::string, AppError> find_nodes(AppState& state, std::string_view scan_id, std::string_view text,
                                                std::uint64_t limit) {
    const std::uint64_t clamped = std::min(limit, max_list_limit);
    // Built once, ahead of the lookup, and used for the whole search. The text must already have
    // passed the check named in the header, since no failure is handled here.
    const NameMatch match(text);
    auto found = with_browsable_tree(state, scan_id, [&](const ScanTree& tree) -> std::expected<FoundNodes, AppError> {
        auto found = find_by_name(tree, match, clamped);
        if (!found) return std::unexpected(AppError::of_query(found.error()));
        return std::move(*found);
    });
    if (!found) return std::unexpected(found.error());
    return json::to_json(*found);
}

std::expected<std::string, AppError> get_errors(AppState& state, std::string_view scan_id, std::uint64_t offset,
                                                std::uint64_t limit) {
    const std::uint64_t clamped = std::min(limit, max_children_limit);
    // Written while the tree is held: the page refers into the tree's own error list.
    return with_browsable_tree(state, scan_id, [&](const ScanTree& tree) -> std::expected<std::string, AppError> {
        const ErrorList errors = tree.errors();
        // Both bounds stay within the list, and offset + limit is never computed, so a huge offset
        // cannot wrap around. With 7 errors, offset 5 and limit 5000, first is 5 and end is 5 +
        // min(5000, 2) = 7; with offset 20 both are 7 and the page is empty.
        const std::uint64_t first = std::min<std::uint64_t>(offset, errors.size());
        const std::uint64_t end = first + std::min<std::uint64_t>(clamped, errors.size() - first);
        rapidjson::StringBuffer buffer;
        json::Writer w(buffer);
        w.StartObject();
        w.Key("items");
        w.StartArray();
        // Each path is joined when read: a page of errors deep down is bounded like any list.
        std::uint64_t used = 0;
        for (std::uint64_t i = first; i < end; ++i) {
            const EntryError& error = errors[static_cast<std::size_t>(i)];
            // Counted before the record is written, and in raw bytes, without the JSON quoting. A
            // page that reaches the cap exactly still passes; one byte more drops the whole buffer
            // and answers an error, never a shortened page.
            used += error.path.size() + error.message.size();
            if (used > max_answer_record_bytes)
                return std::unexpected(AppError::of_query(EngineError::too_large(max_answer_record_bytes)));
            json::write(w, error);
        }
        w.EndArray();
        w.Key("total");
        // The total counts the whole list, not this page. The offset is echoed as asked, even past
        // the end, while the limit is the clamped one, so a caller can tell how far to step for
        // the next page.
        w.Uint64(errors.size());
        w.Key("offset");
        w.Uint64(offset);
        w.Key("limit");
        w.Uint64(clamped);
        w.EndObject();
        return std::string(buffer.GetString(), buffer.GetSize());
    });
}

}  // namespace corvane::desktop

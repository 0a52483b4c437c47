/*
 * Reads a JSON array argument into a vector, or turns the first problem into the failure text of
 * the call. Both public readers check the array and its length first, then convert the entries in
 * order and stop at the first bad one, so a caller gets the complete list or an error and never a
 * part of it.
 */
#include "backend/commands/batch_arguments.hpp"

#include "core/records/records_json.hpp"

namespace corvane::desktop {
namespace {

// The array under `key` with 1 to max_batch_items entries.
Arg<const rapidjson::Value*> batch_array(const Arguments& args, std::string_view key) {
    auto value = args.required(key);
    if (!value) return std::unexpected(value.error());
    if (!(*value)->IsArray())
        return std::unexpected(args.invalid(key, "invalid type: " + json::describe_unexpected(**value) + ", expected a sequence"));
    // The length is checked before the callers reserve room for the entries, which bounds that
    // allocation by max_batch_items. An empty array is refused as well.
    const std::size_t size = (*value)->Size();
    if (size == 0 || size > max_batch_items)
        return std::unexpected(args.invalid(key, "invalid length " + std::to_string(size) + ", expected 1 to " +
                                                     std::to_string(max_batch_items) + " items"));
    return *value;
}

// Looks at `node_id` before `expected_path`, so an entry lacking both is reported for `node_id`;
// other members are not looked at. The error has no position in it, trash_requests adds that.
std::expected<TrashRequest, std::string> trash_request(const rapidjson::Value& value) {
    if (!value.IsObject()) return std::unexpected("invalid type: " + json::describe_unexpected(value) + ", expected a map");
    const auto node = value.FindMember("node_id");
    if (node == value.MemberEnd()) return std::unexpected(std::string("missing field `node_id`"));
    auto node_id = read_u32(node->value);
    if (!node_id) return std::unexpected("`node_id`: " + node_id.error());
    const auto path = value.FindMember("expected_path");
    if (path == value.MemberEnd()) return std::unexpected(std::string("missing field `expected_path`"));
    auto expected_path = read_string(path->value);
    if (!expected_path) return std::unexpected("`expected_path`: " + expected_path.error());
    return TrashRequest{*node_id, std::move(*expected_path)};
}

}  // namespace

Arg<std::vector<TrashRequest>> trash_requests(const Arguments& args, std::string_view key) {
    auto array = batch_array(args, key);
    if (!array) return std::unexpected(array.error());
    std::vector<TrashRequest> requests;
    requests.reserve((*array)->Size());
    for (const rapidjson::Value& value : (*array)->GetArray()) {
        auto request = trash_request(value);
        // Good entries are appended one by one, so the current size is the zero-based position of
        // the bad one: with two already read, a bad third entry is reported as `item 2`.
        if (!request) return std::unexpected(args.invalid(key, "item " + std::to_string(requests.size()) + ": " + request.error()));
        requests.push_back(std::move(*request));
    }
    return requests;
}

Arg<std::vector<std::string>> trash_ids(const Arguments& args, std::string_view key) {
    auto array = batch_array(args, key);
    if (!array) return std::unexpected(array.error());
    std::vector<std::string> ids;
    ids.reserve((*array)->Size());
    for (const rapidjson::Value& value : (*array)->GetArray()) {
        auto id = read_string(value);
        if (!id) return std::unexpected(args.invalid(key, "item " + std::to_string(ids.size()) + ": " + id.error()));
        ids.push_back(std::move(*id));
    }
    return ids;
}

}  // namespace corvane::desktop

// JSON forms of the engine's records, read and written with RapidJSON.
// Writing streams through a rapidjson::Writer, keys in declared order; names and paths are
// written as text (invalid UTF-8 becomes U+FFFD). Reading accepts the object and the array
// form, ignores unknown keys, and reports errors in the reader's standard wording:
//   missing field `includeHidden`
//   duplicate field `by`
//   invalid length 1, expected struct SortSpec with 2 elements
//   unknown variant `size`, expected one of `name`, `logicalBytes`, `allocatedBytes`, `kind`
//   invalid type: integer `5`, expected a boolean
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/document.h>
#include <rapidjson/writer.h>

#include "core/records/records.hpp"
#include "core/walk/walker.hpp"

namespace corvane::json {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Enumeration strings: "file", "logicalBytes", "desc", "directories", ...
std::string_view to_string(NodeKind value);
std::string_view to_string(SortKey value);
std::string_view to_string(SortDirection value);
std::string_view to_string(TopKind value);
// "otherFilesystem", "kernelFilesystem", "networkFilesystem", "excluded"; "none" is written as null.
std::string_view to_string(SkipReason value);

// A string value written as text (lossy UTF-8).
void write_text(Writer& w, std::string_view raw_bytes);
void write_optional(Writer& w, const std::optional<std::uint64_t>& value);
// The shortest decimal that reads back to the same double; null when not finite.
void write_double(Writer& w, double value);

void write(Writer& w, const NodeInfo& value);
// The keys of a NodeInfo inside an object the caller opened, for records that add keys after them.
void write_keys(Writer& w, const NodeInfo& value);
void write(Writer& w, const ChildrenPage& value);
// [NodeInfo…] from the root down, "path" null on the folders between the root and the node.
void write(Writer& w, const NodeChain& value);
// {"total":…,"items":[NodeInfo…]}
void write(Writer& w, const FoundNodes& value);
void write(Writer& w, const ExtensionStat& value);
void write(Writer& w, const ScanSummary& value);
// The form read_scan_options reads (exclusions as their raw bytes).
void write(Writer& w, const ScanOptions& value);
// {"path":…,"message":…}
void write(Writer& w, const EntryError& value);
void write(Writer& w, const std::vector<NodeInfo>& value);
void write(Writer& w, const std::vector<ExtensionStat>& value);
// {"type":"started","root":…}, {"type":"progress",…}, … as the progress stream carries them.
void write(Writer& w, const ScanEvent& value);

// Convenience: one record as compact JSON text.
template <class T>
std::string to_json(const T& value) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    write(w, value);
    return {buffer.GetString(), buffer.GetSize()};
}

// Reading. The error is the reason text alone (callers add their own context).
std::expected<ScanOptions, std::string> read_scan_options(const rapidjson::Value& value);
std::expected<SortSpec, std::string> read_sort_spec(const rapidjson::Value& value);
std::expected<SortKey, std::string> read_sort_key(const rapidjson::Value& value);
std::expected<SortDirection, std::string> read_sort_direction(const rapidjson::Value& value);
std::expected<TopKind, std::string> read_top_kind(const rapidjson::Value& value);
// An array of strings: "invalid type: map, expected a sequence of strings".
std::expected<std::vector<std::string>, std::string> read_strings(const rapidjson::Value& value);

// The reader's description of an unexpected value, for "invalid type: {this}, expected …":
// "integer `5`", "floating point `1.5`", "string \"x\"", "boolean `true`", "null", "map", "sequence".
std::string describe_unexpected(const rapidjson::Value& value);

// The most arrays and objects a value from outside (a request, a settings file) may nest, the
// outermost counted: values are written and copied recursively, so deeper ones are refused first.
inline constexpr std::size_t max_nesting = 128;
// True when `value` nests at most `levels` arrays and objects; checked without recursion.
bool nests_within(const rapidjson::Value& value, std::size_t levels);

}  // namespace corvane::json

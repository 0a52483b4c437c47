/*
 * Converts scan records, options and events to JSON, and turns parsed JSON values back into
 * options, sort settings and string lists. Each record overload of write streams one value and
 * calls other overloads for nested records, so the writer must already stand where a value may
 * come. Reading works on a parsed value and returns either the result or an error text:
 * read_fields drives the record readers, read_variant the enumeration ones. read_variant matches
 * against the to_string results, so the names given out and the names accepted stay the same.
 */
#include "core/records/records_json.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/records/text.hpp"

namespace corvane::json {

// The switch has no default, so a compiler can warn when an enumerator lacks a case; the final
// return covers a value outside the enumeration. The views point at string literals and stay valid
// for the whole run.
std::string_view to_string(NodeKind value) {
    switch (value) {
        case NodeKind::file: return "file";
        case NodeKind::directory: return "directory";
        case NodeKind::symlink: return "symlink";
        case NodeKind::other: return "other";
    }
    return "other";
}

// read_sort_key accepts exactly these strings and lists them in its error text, so changing one
// changes the input format too.
std::string_view to_string(SortKey value) {
    switch (value) {
        case SortKey::name: return "name";
        case SortKey::logical_bytes: return "logicalBytes";
        case SortKey::allocated_bytes: return "allocatedBytes";
        case SortKey::kind: return "kind";
    }
    return "name";
}

// Anything but asc gives "desc", and likewise below anything but files gives "directories".
std::string_view to_string(SortDirection value) { return value == SortDirection::asc ? "asc" : "desc"; }

std::string_view to_string(TopKind value) { return value == TopKind::files ? "files" : "directories"; }

// write_node_keys tests for none before calling this and writes null, so the string "none" does
// not reach a node's JSON.
std::string_view to_string(SkipReason value) {
    switch (value) {
        case SkipReason::none: return "none";
        case SkipReason::other_filesystem: return "otherFilesystem";
        case SkipReason::kernel_filesystem: return "kernelFilesystem";
        case SkipReason::network_filesystem: return "networkFilesystem";
        case SkipReason::excluded: return "excluded";
    }
    return "none";
}

// ---- writing ----

namespace {

// The length is passed explicitly because a string_view need not end in a zero byte.
void key(Writer& w, std::string_view name) { w.Key(name.data(), static_cast<rapidjson::SizeType>(name.size())); }

void write_string(Writer& w, std::string_view text) {
    w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

}  // namespace

// The writer runs with RapidJSON's default flags, which do not check the encoding, so invalid
// bytes would go into the output unchanged and make it invalid JSON text. Valid text skips the
// conversion.
void write_text(Writer& w, std::string_view raw_bytes) {
    if (is_valid_utf8(raw_bytes)) {
        write_string(w, raw_bytes);
        return;
    }
    write_string(w, lossy_utf8(raw_bytes));
}

// An absent value becomes null, which keeps it apart from a real 0. Uint64 prints every digit, up
// to 18446744073709551615, without passing through a double.
void write_optional(Writer& w, const std::optional<std::uint64_t>& value) {
    if (value) {
        w.Uint64(*value);
    } else {
        w.Null();
    }
}

// JSON has no number for infinity or NaN, hence the null. RawValue copies its text without quoting
// or checking it, so the text must already be a JSON number; to_chars gives 100 for 100.0 and
// 2.5e-07 for 2.5e-7.
void write_double(Writer& w, double value) {
    if (!std::isfinite(value)) {
        w.Null();
        return;
    }
    // The longest text to_chars gives here has 24 characters, as in -2.2250738585072014e-308, so
    // 64 always suffice and ec needs no test.
    std::array<char, 64> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    w.RawValue(buffer.data(), static_cast<rapidjson::SizeType>(end - buffer.data()), rapidjson::kNumberType);
}

namespace {

enum class PathKey : bool { written, null };

// Writes keys and values without the braces, which lets write_keys serve callers that add keys of
// their own. The comma operator finishes its left side first, so each key is out before its value;
// the writer needs that alternation inside an object.
void write_node_keys(Writer& w, const NodeInfo& value, PathKey path) {
    key(w, "id"), w.Uint(value.id);
    key(w, "name"), write_text(w, value.name);
    // The key is written even when the path is held back, so a chain's inner items have the same
    // keys as its ends.
    key(w, "path");
    if (path == PathKey::written) {
        write_text(w, value.path);
    } else {
        w.Null();
    }
    key(w, "kind"), write_string(w, to_string(value.kind));
    key(w, "logicalBytes"), w.Uint64(value.logical_bytes);
    key(w, "allocatedBytes"), write_optional(w, value.allocated_bytes);
    key(w, "fileCount"), w.Uint64(value.file_count);
    key(w, "directoryCount"), w.Uint64(value.directory_count);
    key(w, "symlinkCount"), w.Uint64(value.symlink_count);
    key(w, "childCount"), w.Uint64(value.child_count);
    key(w, "percentOfRoot"), write_double(w, value.percent_of_root);
    key(w, "skipped");
    if (value.skipped == SkipReason::none) {
        w.Null();
    } else {
        write_string(w, to_string(value.skipped));
    }
    key(w, "filesystemType");
    if (value.filesystem_type) {
        write_text(w, *value.filesystem_type);
    } else {
        w.Null();
    }
    key(w, "linkCount"), w.Uint64(value.link_count);
    key(w, "linkOf");
    if (value.link_of) {
        w.Uint(*value.link_of);
    } else {
        w.Null();
    }
    key(w, "complete"), w.Bool(value.complete);
    key(w, "errorText");
    if (value.error_text) {
        write_text(w, *value.error_text);
    } else {
        w.Null();
    }
    // Written only when true: a missing key means false. The comma keeps both calls under the if;
    // as two statements, the value would be written without its key whenever the flag is false.
    if (value.incomplete_below) key(w, "incompleteBelow"), w.Bool(true);
}

void write_info(Writer& w, const NodeInfo& value, PathKey path) {
    w.StartObject();
    write_node_keys(w, value, path);
    w.EndObject();
}

}  // namespace

void write(Writer& w, const NodeInfo& value) { write_info(w, value, PathKey::written); }

void write_keys(Writer& w, const NodeInfo& value) { write_node_keys(w, value, PathKey::written); }

// Calls write_info directly, since the NodeInfo overload would write every path in full. With
// three items, 0 and 2 carry their path and 1 gets null; a single item is both first and last and
// keeps its path.
void write(Writer& w, const NodeChain& value) {
    w.StartArray();
    // The size is unsigned, so taking 1 from an empty chain would wrap round to a huge number. An
    // empty chain gives last = 0, the loop does not run, and the output is [].
    const std::size_t last = value.items.size() - (value.items.empty() ? 0 : 1);
    for (std::size_t i = 0; i < value.items.size(); ++i)
        write_info(w, value.items[i], i == 0 || i == last ? PathKey::written : PathKey::null);
    w.EndArray();
}

// Unlike the chain overload, this one writes the path of every item.
void write(Writer& w, const std::vector<NodeInfo>& value) {
    w.StartArray();
    for (const auto& item : value) write(w, item);
    w.EndArray();
}

// total, offset and limit are written as the page holds them and are not derived from items, so an
// empty items list can stand beside a total of 7.
void write(Writer& w, const ChildrenPage& value) {
    w.StartObject();
    key(w, "items"), write(w, value.items);
    key(w, "total"), w.Uint64(value.total);
    key(w, "offset"), w.Uint64(value.offset);
    key(w, "limit"), w.Uint64(value.limit);
    w.EndObject();
}

void write(Writer& w, const FoundNodes& value) {
    w.StartObject();
    key(w, "total"), w.Uint64(value.total);
    key(w, "items"), write(w, value.items);
    w.EndObject();
}

void write(Writer& w, const EntryError& value) {
    w.StartObject();
    key(w, "path"), write_text(w, value.path);
    key(w, "message"), write_text(w, value.message);
    w.EndObject();
}

void write(Writer& w, const ExtensionStat& value) {
    w.StartObject();
    key(w, "extension"), write_text(w, value.extension);
    key(w, "logicalBytes"), w.Uint64(value.logical_bytes);
    key(w, "allocatedBytes"), write_optional(w, value.allocated_bytes);
    key(w, "fileCount"), w.Uint64(value.file_count);
    w.EndObject();
}

void write(Writer& w, const std::vector<ExtensionStat>& value) {
    w.StartArray();
    for (const auto& item : value) write(w, item);
    w.EndArray();
}

void write(Writer& w, const ScanOptions& value) {
    w.StartObject();
    key(w, "includeHidden"), w.Bool(value.include_hidden);
    key(w, "stayOnFilesystem"), w.Bool(value.stay_on_filesystem);
    key(w, "followSymlinks"), w.Bool(value.follow_symlinks);
    key(w, "computeAllocated"), w.Bool(value.compute_allocated);
    key(w, "countLinksOnce"), w.Bool(value.count_links_once);
    key(w, "enterNetworkFilesystems"), w.Bool(value.enter_network_filesystems);
    key(w, "exclusions");
    w.StartArray();
    // write_text is avoided on purpose: it would replace invalid bytes with U+FFFD, and a pattern
    // holding such bytes would come back from read_scan_options as a different pattern.
    for (const std::string& pattern : value.exclusions)
        w.String(pattern.data(), static_cast<rapidjson::SizeType>(pattern.size()));
    w.EndArray();
    w.EndObject();
}

void write(Writer& w, const ScanSummary& value) {
    w.StartObject();
    key(w, "root"), write_text(w, value.root);
    key(w, "totalLogicalBytes"), w.Uint64(value.total_logical_bytes);
    key(w, "totalAllocatedBytes"), write_optional(w, value.total_allocated_bytes);
    key(w, "fileCount"), w.Uint64(value.file_count);
    key(w, "directoryCount"), w.Uint64(value.directory_count);
    key(w, "symlinkCount"), w.Uint64(value.symlink_count);
    key(w, "errorCount"), w.Uint64(value.error_count);
    key(w, "cancelled"), w.Bool(value.cancelled);
    key(w, "otherFilesystems"), w.Uint64(value.other_filesystems);
    key(w, "excludedEntries"), w.Uint64(value.excluded_entries);
    key(w, "uncountedLinks"), w.Uint64(value.uncounted_links);
    w.EndObject();
}

namespace {

// Visitor for the event variant, one call operator for each kind of event.
struct EventWriter {
    Writer& w;
    // Opens the object and leaves it open. Every operator() must call this first, add its own
    // keys, and close with EndObject, or the output stays unbalanced.
    void type(std::string_view name) {
        w.StartObject();
        key(w, "type"), write_string(w, name);
    }
    void operator()(const event::Started& e) {
        type("started");
        key(w, "root"), write_text(w, e.root);
        w.EndObject();
    }
    void operator()(const event::Progress& e) {
        type("progress");
        key(w, "entriesScanned"), w.Uint64(e.entries_scanned);
        key(w, "bytesScanned"), w.Uint64(e.bytes_scanned);
        key(w, "currentPath"), write_text(w, e.current_path);
        w.EndObject();
    }
    void operator()(const event::Error& e) {
        type("error");
        key(w, "path"), write_text(w, e.path);
        key(w, "message"), write_text(w, e.message);
        w.EndObject();
    }
    void operator()(const event::Completed& e) {
        type("completed");
        key(w, "summary"), write(w, e.summary);
        w.EndObject();
    }
    void operator()(const event::Cancelled& e) {
        type("cancelled");
        key(w, "summary"), write(w, e.summary);
        w.EndObject();
    }
};

}  // namespace

// std::visit needs a call for every alternative, so a new kind of event does not compile until
// EventWriter handles it.
void write(Writer& w, const ScanEvent& value) { std::visit(EventWriter{w}, value); }

// ---- reading ----

namespace {

// Built by appending: g++ 12 at -O3 warns falsely on `"literal" + std::string`.
std::string quoted(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out.append("`").append(name).append("`");
    return out;
}

// The expected text is inserted as it stands, so callers pass it with its article, as in "a
// boolean".
std::string invalid_type(const rapidjson::Value& value, std::string_view expected) {
    std::string out = "invalid type: ";
    out.append(describe_unexpected(value)).append(", expected ").append(expected);
    return out;
}

// "one of `a`, `b`, `c`" for more than two values, "`a` or `b`" for two.
std::string expected_variants(std::span<const std::string_view> names) {
    if (names.size() == 2) return quoted(names[0]) + " or " + quoted(names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += quoted(names[i]);
    }
    return out;
}

// Compares the text with each variant's to_string result, case included. The order of variants is
// also the order in the error text, so rearranging them changes the message.
template <class Enum, std::size_t N>
std::expected<Enum, std::string> read_variant(const rapidjson::Value& value, const std::array<Enum, N>& variants) {
    if (!value.IsString()) return std::unexpected(invalid_type(value, "a string"));
    std::string_view text(value.GetString(), value.GetStringLength());
    std::array<std::string_view, N> names;
    // names fills up as the search goes. It is complete only when nothing matched, which is the
    // one case where expected_variants reads it.
    for (std::size_t i = 0; i < N; ++i) {
        names[i] = to_string(variants[i]);
        if (names[i] == text) return variants[i];
    }
    return std::unexpected("unknown variant " + quoted(text) + ", expected " + expected_variants(names));
}

// Reads a record of N fields from an object (by key) or an array (by position). `read_field`
// reads one value into field i and returns an error text or nothing.
// Fields from `required` on are optional and read from the object form only: the array form
// holds the required ones.
template <std::size_t N, class ReadField>
std::optional<std::string> read_fields(const rapidjson::Value& value, std::string_view record,
                                       const std::array<std::string_view, N>& keys, ReadField read_field,
                                       std::size_t required = N) {
    std::string expecting = "struct " + std::string(record);
    if (value.IsObject()) {
        // Marks the keys met so far; it serves both the duplicate check and the search for missing
        // fields.
        std::array<bool, N> seen{};
        for (auto member = value.MemberBegin(); member != value.MemberEnd(); ++member) {
            std::string_view name(member->name.GetString(), member->name.GetStringLength());
            // A name that equals none of the keys runs through this loop without effect, so its
            // value is not looked at, whatever its type.
            for (std::size_t i = 0; i < N; ++i) {
                if (keys[i] != name) continue;
                // Tested before the value is read, so a second occurrence is refused even if its
                // value is valid, and the first is never overwritten.
                if (seen[i]) return "duplicate field " + quoted(name);
                seen[i] = true;
                if (auto error = read_field(i, member->value)) return error;
            }
        }
        // Runs after all members are read, so a bad value is reported ahead of a missing field:
        // {"includeHidden":5} gives the type error although three required keys are absent. Among
        // missing fields, the first in key order is named.
        for (std::size_t i = 0; i < required; ++i) {
            if (!seen[i]) return "missing field " + quoted(keys[i]);
        }
        return std::nullopt;
    }
    if (value.IsArray()) {
        rapidjson::SizeType length = value.Size();
        // Elements are read before the length is fully judged. With required = 4, [true] reads
        // element 0 and then fails at i = 1 with "invalid length 1", while [5] fails on the type
        // of element 0.
        for (std::size_t i = 0; i < required; ++i) {
            if (i >= length) {
                return "invalid length " + std::to_string(length) + ", expected " + expecting + " with " +
                       std::to_string(required) + " elements";
            }
            if (auto error = read_field(i, value[static_cast<rapidjson::SizeType>(i)])) return error;
        }
        // Reached once the required elements have been read, so a bad value among them is reported
        // before the surplus.
        if (length > required) return "invalid length " + std::to_string(length) + ", expected fewer elements in array";
        return std::nullopt;
    }
    return invalid_type(value, expecting);
}

std::string shortest_double(double value) {
    std::array<char, 64> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), end);
    // Marks a whole number as floating point: 5.0 prints as 5 and becomes 5.0, so the message
    // differs from the one for the integer. Text such as 1e+30 already shows it, and inf and nan
    // are left alone.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::string describe_unexpected(const rapidjson::Value& value) {
    if (value.IsNull()) return "null";
    if (value.IsBool()) return std::string("boolean `") + (value.GetBool() ? "true" : "false") + "`";
    // Order matters for numbers. 5 counts as both Uint64 and Int64 and is taken here, -2 falls to
    // the next line, and what remains, such as 1.5, is held as a double.
    if (value.IsUint64()) return "integer `" + std::to_string(value.GetUint64()) + "`";
    if (value.IsInt64()) return "integer `" + std::to_string(value.GetInt64()) + "`";
    if (value.IsNumber()) return "floating point `" + shortest_double(value.GetDouble()) + "`";
    if (value.IsString()) return "string \"" + std::string(value.GetString(), value.GetStringLength()) + "\"";
    if (value.IsArray()) return "sequence";
    return "map";
}

// Stops at the first element that is not a string and describes that element, not the array.
// Lengths are passed along, so a zero byte inside a string is kept.
std::expected<std::vector<std::string>, std::string> read_strings(const rapidjson::Value& value) {
    if (!value.IsArray()) return std::unexpected(invalid_type(value, "a sequence of strings"));
    std::vector<std::string> out;
    out.reserve(value.Size());
    for (const auto& item : value.GetArray()) {
        if (!item.IsString()) return std::unexpected(invalid_type(item, "a string"));
        out.emplace_back(item.GetString(), item.GetStringLength());
    }
    return out;
}

std::expected<ScanOptions, std::string> read_scan_options(const rapidjson::Value& value) {
    // The first four are required; the rest, added later, keep the earlier behaviour when absent.
    static constexpr std::array<std::string_view, 7> keys{"includeHidden",  "stayOnFilesystem",        "followSymlinks",
                                                          "computeAllocated", "countLinksOnce",
                                                          "enterNetworkFilesystems", "exclusions"};
    // Position of "exclusions" in keys, the one field that is not a boolean. It must follow any
    // change in the order of keys.
    constexpr std::size_t exclusions_field = 6;
    ScanOptions options;
    // Runs parallel to the first six keys: flags[i] is where the value of keys[i] goes. Changing
    // the order of one without the other would store values in the wrong option, with no error.
    std::array<bool*, 6> flags{&options.include_hidden,   &options.stay_on_filesystem, &options.follow_symlinks,
                               &options.compute_allocated, &options.count_links_once, &options.enter_network_filesystems};
    // The 4 makes the first four keys required and is also the exact length of the array form.
    // Every return in the lambda names std::optional<std::string>, because a lambda without a
    // declared return type needs the same type from each return.
    auto error = read_fields(
        value, "ScanOptions", keys,
        [&](std::size_t i, const rapidjson::Value& field) {
            if (i == exclusions_field) {
                auto strings = read_strings(field);
                if (!strings) return std::optional<std::string>(strings.error());
                options.exclusions = std::move(*strings);
                return std::optional<std::string>();
            }
            if (!field.IsBool()) return std::optional<std::string>(invalid_type(field, "a boolean"));
            *flags[i] = field.GetBool();
            return std::optional<std::string>();
        },
        4);
    if (error) return std::unexpected(*error);
    return options;
}

std::expected<SortKey, std::string> read_sort_key(const rapidjson::Value& value) {
    static constexpr std::array variants{SortKey::name, SortKey::logical_bytes, SortKey::allocated_bytes, SortKey::kind};
    return read_variant(value, variants);
}

std::expected<SortDirection, std::string> read_sort_direction(const rapidjson::Value& value) {
    static constexpr std::array variants{SortDirection::asc, SortDirection::desc};
    return read_variant(value, variants);
}

std::expected<TopKind, std::string> read_top_kind(const rapidjson::Value& value) {
    static constexpr std::array variants{TopKind::files, TopKind::directories};
    return read_variant(value, variants);
}

// Both keys are required, so the array form has exactly two elements: by, then direction. An error
// from either inner reader is passed on unchanged.
std::expected<SortSpec, std::string> read_sort_spec(const rapidjson::Value& value) {
    static constexpr std::array<std::string_view, 2> keys{"by", "direction"};
    SortSpec sort;
    auto error = read_fields(value, "SortSpec", keys, [&](std::size_t i, const rapidjson::Value& field) {
        if (i == 0) {
            auto by = read_sort_key(field);
            if (!by) return std::optional<std::string>(by.error());
            sort.by = *by;
        } else {
            auto direction = read_sort_direction(field);
            if (!direction) return std::optional<std::string>(direction.error());
            sort.direction = *direction;
        }
        return std::optional<std::string>();
    });
    if (error) return std::unexpected(*error);
    return sort;
}

// Walks the value with its own stack, so deep input costs heap memory and not call stack. The
// outermost value has depth 1: with levels = 1, [1,2] passes and [[1]] fails, its inner array
// being at depth 2.
bool nests_within(const rapidjson::Value& value, std::size_t levels) {
    std::vector<std::pair<const rapidjson::Value*, std::size_t>> pending{{&value, 1}};
    while (!pending.empty()) {
        // Copied, not bound by reference, because pop_back destroys the element and the pushes
        // below may move the storage.
        const auto [next, depth] = pending.back();
        pending.pop_back();
        // Plain values are dropped before the depth test, so they may sit one step below the
        // deepest container. With levels = 0 just a plain value passes.
        if (!next->IsArray() && !next->IsObject()) continue;
        if (depth > levels) return false;
        if (next->IsArray())
            for (const auto& item : next->GetArray()) pending.emplace_back(&item, depth + 1);
        else
            for (const auto& member : next->GetObject()) pending.emplace_back(&member.value, depth + 1);
    }
    return true;
}

}  // namespace corvane::json

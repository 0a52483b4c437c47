// Taking a command's arguments out of its argument object, one key at a time. Every failure is
// already the bridge's whole failure text:
//   command cancel_scan missing required key scan_id
//   invalid args `limit` for command `get_top_items`: invalid value: integer `-1`, expected u64
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

#include "core/records/records.hpp"
#include "core/queries/treemap.hpp"

namespace corvane::desktop {

template <class T>
using Arg = std::expected<T, std::string>;

// The {reason} texts for the plain argument types, in the JSON reader's wording.
std::expected<std::string, std::string> read_string(const rapidjson::Value& value);
std::expected<std::uint64_t, std::string> read_u64(const rapidjson::Value& value);
std::expected<std::uint32_t, std::string> read_u32(const rapidjson::Value& value);

class Arguments {
public:
    Arguments(std::string_view command, const rapidjson::Value& object) : command_(command), object_(object) {}

    // The value under `key`, or the "missing required key" failure.
    Arg<const rapidjson::Value*> required(std::string_view key) const;
    // The value under `key`; absent and null both give nullptr.
    const rapidjson::Value* optional(std::string_view key) const;
    // The "invalid args `{key}` for command `{name}`: {reason}" failure.
    std::string invalid(std::string_view key, std::string_view reason) const;

    Arg<std::string> string(std::string_view key) const;
    // Absent or null give no value.
    Arg<std::optional<std::string>> optional_string(std::string_view key) const;
    Arg<std::uint64_t> u64(std::string_view key) const;
    Arg<std::uint32_t> u32(std::string_view key) const;
    // Absent or null give no value.
    Arg<std::optional<std::uint32_t>> optional_u32(std::string_view key) const;
    Arg<ScanOptions> scan_options(std::string_view key) const;
    // An array of strings.
    Arg<std::vector<std::string>> strings(std::string_view key) const;
    Arg<SortSpec> sort_spec(std::string_view key) const;
    Arg<TopKind> top_kind(std::string_view key) const;
    // An integer from `low` to `high`; outside: "invalid value: integer `0`, expected an integer
    // from 1 to 16384". The optional form gives no value for absent or null.
    Arg<std::uint32_t> u32_in(std::string_view key, std::uint32_t low, std::uint32_t high) const;
    Arg<std::optional<std::uint32_t>> optional_u32_in(std::string_view key, std::uint32_t low, std::uint32_t high) const;
    // A text to search names for: 1 to 1,024 bytes of valid UTF-8 ("invalid length 0, expected a
    // search text of 1 to 1024 bytes of UTF-8"; an escaped lone surrogate is not valid UTF-8).
    Arg<std::string> search_text(std::string_view key) const;
    // "logicalBytes" or "allocatedBytes".
    Arg<SizeMeasure> size_measure(std::string_view key) const;

private:
    template <class T, class Reader>
    Arg<T> read(std::string_view key, Reader reader) const;

    std::string_view command_;
    const rapidjson::Value& object_;
};

}  // namespace corvane::desktop

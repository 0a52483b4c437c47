/*
 * Turns the JSON arguments of a page command into typed values, or into an error text that names
 * the command and the key. A typed accessor looks its key up, hands the value to a reader that
 * knows only the value, and wraps the reader's complaint with the key and command. The readers
 * return errors instead of throwing, so a bad argument travels back as an ordinary result.
 */
#include "desktop/commands/arguments.hpp"

#include <limits>

#include "core/records_json.hpp"

namespace corvane::desktop {
namespace {

std::string invalid_type(const rapidjson::Value& value, std::string_view expected) {
    return "invalid type: " + json::describe_unexpected(value) + ", expected " + std::string(expected);
}

}  // namespace

// The length is passed along, so a string with a NUL inside is kept whole.
std::expected<std::string, std::string> read_string(const rapidjson::Value& value) {
    if (!value.IsString()) return std::unexpected(invalid_type(value, "a string"));
    return std::string(value.GetString(), value.GetStringLength());
}

std::expected<std::uint64_t, std::string> read_u64(const rapidjson::Value& value) {
    if (value.IsUint64()) return value.GetUint64();
    // Unsigned values have already returned, so only negative integers get here: -5 is an invalid
    // value, while 1.5 or "5" is an invalid type.
    if (value.IsInt64())
        return std::unexpected("invalid value: integer `" + std::to_string(value.GetInt64()) + "`, expected u64");
    return std::unexpected(invalid_type(value, "u64"));
}

std::expected<std::uint32_t, std::string> read_u32(const rapidjson::Value& value) {
    // 4294967295 is the largest value accepted; 4294967296 falls through to the next check and is
    // reported with its number instead of being cut to 0.
    if (value.IsUint64() && value.GetUint64() <= std::numeric_limits<std::uint32_t>::max())
        return static_cast<std::uint32_t>(value.GetUint64());
    if (value.IsUint64())
        return std::unexpected("invalid value: integer `" + std::to_string(value.GetUint64()) + "`, expected u32");
    if (value.IsInt64())
        return std::unexpected("invalid value: integer `" + std::to_string(value.GetInt64()) + "`, expected u32");
    return std::unexpected(invalid_type(value, "u32"));
}

// A key present with null counts as found and is left to the reader to judge. The pointer leads
// into the JSON object and is valid only as long as that is.
Arg<const rapidjson::Value*> Arguments::required(std::string_view key) const {
    const auto found = object_.FindMember(rapidjson::StringRef(key.data(), key.size()));
    if (found == object_.MemberEnd())
        return std::unexpected("command " + std::string(command_) + " missing required key " + std::string(key));
    return &found->value;
}

// A missing key and an explicit null give the same null pointer, so callers cannot tell them
// apart.
const rapidjson::Value* Arguments::optional(std::string_view key) const {
    const auto found = object_.FindMember(rapidjson::StringRef(key.data(), key.size()));
    if (found == object_.MemberEnd() || found->value.IsNull()) return nullptr;
    return &found->value;
}

std::string Arguments::invalid(std::string_view key, std::string_view reason) const {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + std::string(reason);
}

// The error for a missing key is passed on as it is, since it already names key and command; only
// the reader's error goes through invalid().
template <class T, class Reader>
Arg<T> Arguments::read(std::string_view key, Reader reader) const {
    auto value = required(key);
    if (!value) return std::unexpected(value.error());
    auto read = reader(**value);
    if (!read) return std::unexpected(invalid(key, read.error()));
    return std::move(*read);
}

Arg<std::string> Arguments::string(std::string_view key) const { return read<std::string>(key, read_string); }
Arg<std::uint64_t> Arguments::u64(std::string_view key) const { return read<std::uint64_t>(key, read_u64); }
Arg<std::uint32_t> Arguments::u32(std::string_view key) const { return read<std::uint32_t>(key, read_u32); }

// Absent or null succeeds with an empty optional, but a value of the wrong type or range is still
// an error and is not treated as absent.
Arg<std::optional<std::uint32_t>> Arguments::optional_u32(std::string_view key) const {
    const rapidjson::Value* value = optional(key);
    if (!value) return std::optional<std::uint32_t>{};
    auto read = read_u32(*value);
    if (!read) return std::unexpected(invalid(key, read.error()));
    return std::optional<std::uint32_t>(*read);
}

Arg<ScanOptions> Arguments::scan_options(std::string_view key) const {
    return read<ScanOptions>(key, json::read_scan_options);
}
Arg<SortSpec> Arguments::sort_spec(std::string_view key) const { return read<SortSpec>(key, json::read_sort_spec); }
Arg<TopKind> Arguments::top_kind(std::string_view key) const { return read<TopKind>(key, json::read_top_kind); }

}  // namespace corvane::desktop

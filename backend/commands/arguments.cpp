/*
 * Turns entries of a command's JSON argument object into typed values or a finished failure text.
 * The work is split in two: reader functions judge one JSON value and return it or a bare reason,
 * and the `Arguments` methods find the key, run a reader and wrap its reason with the key and
 * command name. Required keys go through `read`, while optional ones first treat absent and null
 * as no value and then apply the same readers. An `Arguments` object holds a view of the command
 * name and a reference to the JSON object, so both must outlive it.
 */
#include "backend/commands/arguments.hpp"

#include <limits>

#include "core/queries/name_match.hpp"
#include "core/records/records_json.hpp"

namespace corvane::desktop {
namespace {

std::string invalid_type(const rapidjson::Value& value, std::string_view expected) {
    return "invalid type: " + json::describe_unexpected(value) + ", expected " + std::string(expected);
}

// Both bounds are inclusive. The comparison is made in 64 bits before narrowing, so 4294967297 is
// refused instead of wrapping to 1.
std::expected<std::uint32_t, std::string> read_u32_in(const rapidjson::Value& value, std::uint32_t low,
                                                     std::uint32_t high) {
    const auto out_of_range = [&](const std::string& number) {
        return std::unexpected("invalid value: integer `" + number + "`, expected an integer from " + std::to_string(low) +
                               " to " + std::to_string(high));
    };
    if (value.IsUint64()) {
        const std::uint64_t number = value.GetUint64();
        if (number < low || number > high) return out_of_range(std::to_string(number));
        return static_cast<std::uint32_t>(number);
    }
    // Integers from zero up were handled above, so this one is negative and below any `low`. A
    // number with a fraction is not an integer to RapidJSON and gets the type message.
    if (value.IsInt64()) return out_of_range(std::to_string(value.GetInt64()));
    return std::unexpected(invalid_type(value, "u32"));
}

std::expected<SizeMeasure, std::string> read_size_measure(const rapidjson::Value& value) {
    if (!value.IsString()) return std::unexpected(invalid_type(value, "a string"));
    // The explicit length keeps an embedded NUL in the comparison, so a name followed by NUL and
    // more text does not match.
    const std::string_view text(value.GetString(), value.GetStringLength());
    if (text == "logicalBytes") return SizeMeasure::logical_bytes;
    if (text == "allocatedBytes") return SizeMeasure::allocated_bytes;
    return std::unexpected("unknown variant `" + std::string(text) + "`, expected `logicalBytes` or `allocatedBytes`");
}

// The length in the failure text counts bytes, not characters. Type errors from `read_string` pass
// through unchanged.
std::expected<std::string, std::string> read_search_text(const rapidjson::Value& value) {
    auto text = read_string(value);
    if (!text) return text;
    const std::string expected = ", expected a search text of 1 to " + std::to_string(max_search_text_bytes) + " bytes of UTF-8";
    const auto problem = search_text_problem(*text);
    if (!problem) return text;
    switch (*problem) {
        case SearchTextProblem::empty:
        case SearchTextProblem::too_long: return std::unexpected("invalid length " + std::to_string(text->size()) + expected);
        // Leaves the switch for the UTF-8 message below, which an enumerator added without its own
        // case would reach as well.
        case SearchTextProblem::not_utf8: break;
    }
    return std::unexpected("invalid value: a string that is not valid UTF-8" + expected);
}

}  // namespace

std::expected<std::string, std::string> read_string(const rapidjson::Value& value) {
    if (!value.IsString()) return std::unexpected(invalid_type(value, "a string"));
    return std::string(value.GetString(), value.GetStringLength());
}

std::expected<std::uint64_t, std::string> read_u64(const rapidjson::Value& value) {
    if (value.IsUint64()) return value.GetUint64();
    if (value.IsInt64())
        return std::unexpected("invalid value: integer `" + std::to_string(value.GetInt64()) + "`, expected u64");
    return std::unexpected(invalid_type(value, "u64"));
}

std::expected<std::uint32_t, std::string> read_u32(const rapidjson::Value& value) {
    // The limit is checked before the cast: 4294967295 is accepted, while 4294967296 falls through
    // to the value message with its number intact.
    if (value.IsUint64() && value.GetUint64() <= std::numeric_limits<std::uint32_t>::max())
        return static_cast<std::uint32_t>(value.GetUint64());
    if (value.IsUint64())
        return std::unexpected("invalid value: integer `" + std::to_string(value.GetUint64()) + "`, expected u32");
    if (value.IsInt64())
        return std::unexpected("invalid value: integer `" + std::to_string(value.GetInt64()) + "`, expected u32");
    return std::unexpected(invalid_type(value, "u32"));
}

Arg<const rapidjson::Value*> Arguments::required(std::string_view key) const {
    // The length is passed along because a string_view need not end in NUL. A key holding null
    // counts as found here, so the reader then refuses it as a wrong type.
    const auto found = object_.FindMember(rapidjson::StringRef(key.data(), key.size()));
    if (found == object_.MemberEnd())
        return std::unexpected("command " + std::string(command_) + " missing required key " + std::string(key));
    return &found->value;
}

const rapidjson::Value* Arguments::optional(std::string_view key) const {
    const auto found = object_.FindMember(rapidjson::StringRef(key.data(), key.size()));
    if (found == object_.MemberEnd() || found->value.IsNull()) return nullptr;
    return &found->value;
}

std::string Arguments::invalid(std::string_view key, std::string_view reason) const {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + std::string(reason);
}

// A missing key already has its full text and is returned as it is; only the reader's reason goes
// through `invalid`. Any callable that takes a JSON value and returns an expected with a string
// error fits as `reader`.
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

// Has three outcomes: absent or null succeeds with an empty optional, a string succeeds with its
// text, and anything else fails. An empty string therefore stays distinct from no value.
Arg<std::optional<std::string>> Arguments::optional_string(std::string_view key) const {
    const rapidjson::Value* value = optional(key);
    if (!value) return std::optional<std::string>{};
    auto read = read_string(*value);
    if (!read) return std::unexpected(invalid(key, read.error()));
    return std::optional<std::string>(std::move(*read));
}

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
Arg<std::vector<std::string>> Arguments::strings(std::string_view key) const {
    return read<std::vector<std::string>>(key, json::read_strings);
}
Arg<SortSpec> Arguments::sort_spec(std::string_view key) const { return read<SortSpec>(key, json::read_sort_spec); }
Arg<TopKind> Arguments::top_kind(std::string_view key) const { return read<TopKind>(key, json::read_top_kind); }

Arg<std::uint32_t> Arguments::u32_in(std::string_view key, std::uint32_t low, std::uint32_t high) const {
    // The lambda carries the bounds because `read` hands its reader nothing but the value.
    // Capturing by reference is enough, as the reader runs before this call returns.
    return read<std::uint32_t>(key, [&](const rapidjson::Value& value) { return read_u32_in(value, low, high); });
}

Arg<std::optional<std::uint32_t>> Arguments::optional_u32_in(std::string_view key, std::uint32_t low,
                                                             std::uint32_t high) const {
    const rapidjson::Value* value = optional(key);
    // No value skips the range check and is not replaced by `low`, so the caller has to choose the
    // default.
    if (!value) return std::optional<std::uint32_t>{};
    auto read = read_u32_in(*value, low, high);
    if (!read) return std::unexpected(invalid(key, read.error()));
    return std::optional<std::uint32_t>(*read);
}

Arg<std::string> Arguments::search_text(std::string_view key) const {
    return read<std::string>(key, read_search_text);
}

Arg<SizeMeasure> Arguments::size_measure(std::string_view key) const {
    return read<SizeMeasure>(key, read_size_measure);
}

}  // namespace corvane::desktop

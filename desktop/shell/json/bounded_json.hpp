// JSON that reaches the shell from outside (the page's requests and arguments, the settings
// file) is read without recursion and refused past a nesting limit. RapidJSON writes and copies
// values recursively: a value read here, or checked with `json::nests_within`, keeps those
// within a small, fixed depth on the GTK thread's stack.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

#include "core/records/records_json.hpp"

namespace corvane::shell {

// The most arrays and objects one value may nest, the outermost counted: the limit the command
// line's `serve` keeps too.
inline constexpr std::size_t kMaxJsonDepth = json::max_nesting;

// Reads `text` (one JSON value, nothing but white space after it) into `document`, or answers
// what is wrong and the byte offset where reading stopped.
std::expected<void, std::string> parse_bounded_json(rapidjson::Document& document, std::string_view text);

}  // namespace corvane::shell

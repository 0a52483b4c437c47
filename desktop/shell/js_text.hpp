// Text that crosses into the page's script: quoting and checking.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace corvane::shell {

// `text` as a double-quoted script string literal (valid UTF-8 in, same characters out).
std::string script_string(std::string_view text);

// True when `text` is one complete JSON value in valid UTF-8.
bool is_json_text(std::string_view text);

// The messages joined into the text of one JSON array, in order.
std::string json_array_text(std::span<const std::string> messages);

}  // namespace corvane::shell

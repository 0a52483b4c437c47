// Text that crosses into the page's script: checked, and batched into one JSON array.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace corvane::shell {

// True when `text` is one complete JSON value in valid UTF-8.
bool is_json_text(std::string_view text);

// The messages joined into the text of one JSON array, in order.
std::string json_array_text(std::span<const std::string> messages);

}  // namespace corvane::shell

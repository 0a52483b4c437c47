// A path the user chose in a dialog, as the page receives it. The page hands paths back to the
// commands as JSON strings, which hold valid UTF-8 alone, and a path changed into valid text
// names another file or none: a path that is not valid UTF-8 is refused, never altered.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace corvane::shell {

// The path as a JSON string, null when the user cancelled, or the text the page shows when the
// path cannot be handed over.
std::expected<std::string, std::string> chosen_path_json(const std::optional<std::string>& path);

}  // namespace corvane::shell

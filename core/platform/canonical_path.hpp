// Canonical absolute paths: every symbolic link and relative part resolved. The one place the
// system's facility is called; each system has its own file (canonical_path_linux.cpp).
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace corvane {

// The canonical form of `path` (raw bytes), or the system's reason why there is none, as text.
std::expected<std::string, std::string> canonical_path(std::string_view path);

}  // namespace corvane

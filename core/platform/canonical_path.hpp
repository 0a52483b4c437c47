// Canonical absolute paths: every symbolic link and relative part resolved. The one place the
// system's facility is called; each system has its own file (canonical_path_linux.cpp).
// The in-memory tree never calls it: callers that must ask the disk do, through these.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace corvane {

// The canonical form of `path` (raw bytes), or the system's reason why there is none, as text.
std::expected<std::string, std::string> canonical_path(std::string_view path);

// True when `path` is `root` or lies below it on disk: both made canonical, then compared by
// whole components. False when either cannot be made canonical.
bool canonically_within(std::string_view path, std::string_view root);

}  // namespace corvane

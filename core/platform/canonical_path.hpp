// Canonical absolute paths: every symbolic link and relative part resolved, or all but a link
// that is the entry named. The one place the
// system's facility is called; each system has its own file (canonical_path_linux.cpp).
// The in-memory tree never calls it: callers that must ask the disk do, through these.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace corvane {

// The canonical form of `path` (raw bytes), or the system's reason why there is none, as text.
std::expected<std::string, std::string> canonical_path(std::string_view path);

// The canonical form of the entry at `path` itself: the folders on the way resolved, a link at
// its end named but not followed, so a link names its own place, not what it leads to. A path
// that ends in a separator, ".", "..", or a root, names a folder and is resolved whole.
std::expected<std::string, std::string> canonical_entry_path(std::string_view path);

// True when the entry at `path` itself is `root` or lies below it on disk: the entry's canonical
// form (a link at its end not followed) and the root's, compared by whole components. False
// when either cannot be made canonical.
bool canonically_within(std::string_view path, std::string_view root);

}  // namespace corvane

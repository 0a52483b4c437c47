// Canonical absolute paths: every link and relative part resolved by the system. On Windows the
// result is in the extended-length form that begins with \\?\ (or \\?\UNC\ for a share).
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace corvane {

// The canonical form of `path`, or the system's error code (see system_error.hpp).
std::expected<std::string, int> canonical_path(std::string_view path);

}  // namespace corvane

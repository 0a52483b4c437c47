#include "core/canonical_path.hpp"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "core/system_error.hpp"

namespace corvane {

std::expected<std::string, int> canonical_path(std::string_view path) {
    const std::string owned(path);
    // A path cannot hold a NUL byte; the system would see a shorter path than the one given.
    if (owned.find('\0') != std::string::npos) return std::unexpected(invalid_name_error());
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(owned.c_str(), nullptr), &std::free);
    if (!resolved) return std::unexpected(errno);
    return std::string(resolved.get());
}

}  // namespace corvane

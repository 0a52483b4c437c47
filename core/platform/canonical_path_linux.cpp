#include "core/platform/canonical_path.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "core/records/records.hpp"

namespace corvane {

std::expected<std::string, std::string> canonical_path(std::string_view path) {
    // A path cannot hold a NUL byte; the system would see a shorter path than the one given.
    if (path.find('\0') != std::string_view::npos) return std::unexpected(os_error_text(EINVAL));
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(std::string(path).c_str(), nullptr), &std::free);
    if (!resolved) return std::unexpected(os_error_text(errno));
    return std::string(resolved.get());
}

}  // namespace corvane

#include "core/platform/canonical_path.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

#include "core/platform/platform_path.hpp"
#include "core/records/records.hpp"

namespace corvane {

std::expected<std::string, std::string> canonical_path(std::string_view path) {
    // A path cannot hold a NUL byte; the system would see a shorter path than the one given.
    if (path.find('\0') != std::string_view::npos) return std::unexpected(os_error_text(EINVAL));
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(std::string(path).c_str(), nullptr), &std::free);
    if (!resolved) return std::unexpected(os_error_text(errno));
    return std::string(resolved.get());
}

std::expected<std::string, std::string> canonical_entry_path(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return std::unexpected(os_error_text(EINVAL));
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return canonical_path(path);
    auto folder = canonical_path(slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash == 0 ? 1 : slash));
    if (!folder) return folder;
    std::string entry = join_path(*folder, name);
    // The entry must be there, a link whatever it leads to.
    struct stat st;
    if (::lstat(entry.c_str(), &st) != 0) return std::unexpected(os_error_text(errno));
    return entry;
}

}  // namespace corvane

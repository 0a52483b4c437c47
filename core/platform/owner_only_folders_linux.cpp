/*
 * Creates a path's folders from the top down, so each mkdir finds its parent in place, and stops
 * at the first failure.
 */
#include "core/platform/owner_only_folders_linux.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "core/platform/system_error.hpp"

namespace corvane {

std::expected<void, std::string> make_owner_only_folders(const std::string& path) {
    // The search starts past the root's slash: "/a/b" makes "/a", then, at npos, the whole path.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string folder = path.substr(0, end);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(folder + ": " + os_error_text(errno));
        if (end == std::string::npos) return {};
    }
}

}  // namespace corvane

/*
 * Chooses the base folder for saved scans from the environment, with the password database as the
 * last resort for the home; nothing on disk is touched.
 */
#include "backend/saved_scans/cache_folder.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace corvane::desktop {
namespace {

// An environment variable that holds an absolute path (the base directory specification ignores
// relative ones).
std::optional<std::filesystem::path> absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    // Unset, empty and relative values all count as absent: "cache" fails on its first character,
    // an empty string on its terminator.
    if (!value || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> home_folder() {
    if (auto home = absolute_variable("HOME")) return home;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir && user->pw_dir[0] == '/')
        return std::filesystem::path(user->pw_dir);
    return std::nullopt;
}

}  // namespace

std::optional<PrivateFolder> saved_scans_folder() {
    // The split decides what gets checked as the program's own.
    if (auto cache = absolute_variable("XDG_CACHE_HOME")) return PrivateFolder{*cache, "corvane/scans"};
    if (auto home = home_folder()) return PrivateFolder{*home, ".cache/corvane/scans"};
    return std::nullopt;
}

}  // namespace corvane::desktop

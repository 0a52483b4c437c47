/*
 * Takes the base folder from LOCALAPPDATA; an unset and an empty variable both mean no folder for
 * saved scans.
 */
#include "backend/saved_scans/cache_folder.hpp"

#include <cstdlib>

namespace corvane::desktop {

std::optional<PrivateFolder> saved_scans_folder() {
    const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
    if (!local || !*local) return std::nullopt;
    return PrivateFolder{std::filesystem::path(local), std::filesystem::path(L"corvane") / L"scans"};
}

}  // namespace corvane::desktop

#include "backend/saved_scans/cache_folder.hpp"

#include <cstdlib>

namespace corvane::desktop {

std::optional<std::filesystem::path> saved_scans_folder() {
    const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
    if (!local || !*local) return std::nullopt;
    return std::filesystem::path(local) / L"corvane" / L"scans";
}

}  // namespace corvane::desktop

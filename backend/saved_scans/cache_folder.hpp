// Where saved scans live: the user's cache folder ($XDG_CACHE_HOME/corvane/scans, else
// ~/.cache/corvane/scans; %LOCALAPPDATA%\corvane\scans on Windows).
#pragma once

#include <optional>

#include "backend/saved_scans/private_folder.hpp"

namespace corvane::desktop {

// The user's folder it lies in (the cache folder, or on Linux the home when no cache folder is
// set) and the folders below it; absent when the environment names no home or cache folder.
std::optional<PrivateFolder> saved_scans_folder();

}  // namespace corvane::desktop

// Where saved scans live: the user's cache folder ($XDG_CACHE_HOME/corvane/scans, else
// ~/.cache/corvane/scans; %LOCALAPPDATA%\corvane\scans on Windows).
#pragma once

#include <filesystem>
#include <optional>

namespace corvane::desktop {

// Absent when the environment names no home or cache folder at all.
std::optional<std::filesystem::path> saved_scans_folder();

}  // namespace corvane::desktop

// A folder of this program's own below a folder the user owns, such as the saved scans' folder in
// the user's cache. Other local users must not read what is kept there, nor steer where it is
// written: on Linux the base must belong to the effective user and be writable by no one else,
// and every folder below it is reached without following a link, made owner-only where missing,
// and refused unless it is the effective user's and writable by no one else. A folder no other
// user may change cannot be swapped for a link after it was checked, so its path may then be
// used as it is.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace corvane::desktop {

struct PrivateFolder {
    std::filesystem::path base;   // the user's own folder (a home or cache folder); links followed
    std::filesystem::path below;  // relative: the folders of this program's own under it
    std::filesystem::path path() const { return base / below; }
};

enum class MakeMissing : bool { no, yes };

using FolderWarning = std::function<void(std::string_view line)>;

// The folder's path once checked, made where missing with `make`. The error is one line naming the
// folder and the reason; a missing folder without `make` is an error too. `warn` hears of a last
// folder that other users may read (it still serves: its files are the owner's alone).
std::expected<std::filesystem::path, std::string> reach_private_folder(const PrivateFolder& folder, MakeMissing make,
                                                                       const FolderWarning& warn);

}  // namespace corvane::desktop

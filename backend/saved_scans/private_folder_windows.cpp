#include "backend/saved_scans/private_folder.hpp"

#include <system_error>

#include "core/records/text.hpp"

namespace corvane::desktop {

// %LOCALAPPDATA% is the user's alone through its access list, and what is made below it inherits
// that list: making the folders is all there is to do.
std::expected<std::filesystem::path, std::string> reach_private_folder(const PrivateFolder& folder, MakeMissing make,
                                                                       const FolderWarning&) {
    const std::filesystem::path path = folder.path();
    std::error_code error;
    if (make == MakeMissing::yes) {
        std::filesystem::create_directories(path, error);
        if (error) return std::unexpected(lossy_utf8(path.string()) + ": cannot make the folder: " + error.message());
    } else if (!std::filesystem::is_directory(path, error)) {
        return std::unexpected(lossy_utf8(path.string()) + ": no such folder");
    }
    return path;
}

}  // namespace corvane::desktop

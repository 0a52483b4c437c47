// Making the missing folders of a path for this user alone. Linux builds only.
#pragma once

#include <expected>
#include <string>

namespace corvane {

// Makes every missing folder of the absolute path, each readable and writable by its owner alone
// (0700); folders that exist are left as they are. The error is one line naming the folder.
std::expected<void, std::string> make_owner_only_folders(const std::string& path);

}  // namespace corvane

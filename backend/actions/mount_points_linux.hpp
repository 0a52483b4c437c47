// The mount points this process sees (/proc/self/mountinfo), so that the trash never takes a
// mounted file system with an item: a mount moved into the trash would be emptied with it.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

namespace corvane::desktop::linux_platform {

class MountPoints {
public:
    // Reads the table; an unreadable one is kept as such (see refusal).
    static MountPoints read(const std::string& mountinfo = "/proc/self/mountinfo");

    // Why the entry at `path` (its resolved path: the root is canonical and no folder below it a
    // link) may not go to the trash: it is a mount point (by the table, or by its device, which
    // differs from its folder's), or a folder with a mount point below it. Nothing otherwise. A
    // folder is refused too when the table could not be read, since what is below is not known.
    std::optional<std::string> refusal(const std::string& path, const struct stat& item, const struct stat& folder) const;

private:
    bool readable_ = false;
    std::vector<std::string> points_;
};

}  // namespace corvane::desktop::linux_platform

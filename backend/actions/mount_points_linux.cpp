/*
 * Takes a snapshot of the mount table and answers from it, together with device numbers, whether a
 * path is or holds a mount point.
 */
#include "backend/actions/mount_points_linux.hpp"

#include <fstream>

#include "core/platform/mountinfo_linux.hpp"
#include "core/platform/platform_path.hpp"
#include "core/records/text.hpp"

namespace corvane::desktop::linux_platform {

MountPoints MountPoints::read(const std::string& mountinfo) {
    MountPoints table;
    std::ifstream in(mountinfo);
    if (!in) return table;
    std::string line;
    while (std::getline(in, line))
        if (auto mount = mountinfo::parse_mountinfo_line(line)) table.points_.push_back(std::move(mount->mount_point));
    // A table with no parsed line counts as unreadable, so refusal turns folders away instead of
    // finding nothing mounted below them.
    table.readable_ = !table.points_.empty();
    return table;
}

std::optional<std::string> MountPoints::refusal(const std::string& path, const struct stat& item, const struct stat& folder) const {
    // Works without the table; a bind mount within one file system keeps the same device, so only
    // the path comparison below finds it.
    if (item.st_dev != folder.st_dev) return std::string("it is a mount point");
    const bool folder_item = S_ISDIR(item.st_mode);
    if (!readable_) {
        if (folder_item) return std::string("the mount table cannot be read, so a file system may be mounted below it");
        return std::nullopt;
    }
    for (const std::string& point : points_) {
        if (point == path) return std::string("it is a mount point");
        if (folder_item && path_within(point, path))
            return "a file system is mounted below it, at " + lossy_utf8(point);
    }
    return std::nullopt;
}

}  // namespace corvane::desktop::linux_platform

// The mount table on Linux: every mount of /proc/self/mountinfo by its device number.
#include "core/platform/mount_table.hpp"

#include <cerrno>
#include <fstream>
#include <sys/sysmacros.h>

#include "core/platform/mountinfo_linux.hpp"
#include "core/platform/system_error.hpp"

namespace corvane {

// A later mount with the same device or mount point replaces the earlier one. The info is copied
// into the first map before it is moved into the second.
void MountTable::add(std::uint64_t device, std::string mount_point, FilesystemInfo info) {
    by_device_.insert_or_assign(device, info);
    by_mount_point_.insert_or_assign(std::move(mount_point), std::move(info));
}

// The device decides first; the path is a fallback that must equal a mount point exactly, not
// merely lie below one.
std::optional<FilesystemInfo> MountTable::lookup(std::uint64_t device, std::string_view path) const {
    if (auto found = by_device_.find(device); found != by_device_.end()) return found->second;
    // A device the kernel numbers apart from its mount (a btrfs subvolume): by where it is mounted.
    if (auto found = by_mount_point_.find(std::string(path)); found != by_mount_point_.end()) return found->second;
    return std::nullopt;
}

std::expected<MountTable, std::string> MountTable::load(const std::string& file) {
    const std::string path = file.empty() ? std::string("/proc/self/mountinfo") : file;
    std::ifstream in(path);
    if (!in) return std::unexpected(path + ": " + os_error_text(errno));
    MountTable table;
    std::size_t mounts = 0;
    for (std::string line; std::getline(in, line);) {
        const auto mount = mountinfo::parse_mountinfo_line(line);
        if (!mount) continue;
        FilesystemInfo info{mount->fs_type, filesystem_class(mount->fs_type)};
        // makedev packs the two numbers into the form stat reports as a device id, so the keys can
        // be compared with it.
        table.add(makedev(mount->major, mount->minor), mount->mount_point, std::move(info));
        ++mounts;
    }
    // getline stops the same way at the end and on a read error; without this check a partly read
    // table would pass as whole.
    if (in.bad()) return std::unexpected(path + ": " + os_error_text(errno));
    // Lines that did not parse are not counted, so a file with none that did is an error.
    if (mounts == 0) return std::unexpected(path + " lists no mounts");
    return table;
}

}  // namespace corvane

// Reading the kernel's mount table (/proc/self/mountinfo), one mount per line:
//   36 35 8:1 / /media/usb\040stick rw,nosuid shared:1 - vfat /dev/sdb1 rw,uid=1000
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::mountinfo {

struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;         // the folder of the file system that is mounted ("/" for the whole)
    std::string mount_point;
    std::string fs_type;      // "ext4", "fuseblk", "nfs4", ...
    std::string source;       // "/dev/sdb1", "tmpfs", "server:/export", ...
};

// Undoes the kernel's octal escapes of space, tab, newline and backslash ("\040" is a blank).
std::string decode_mount_field(std::string_view field);
// One line of mountinfo; nothing when the line does not have the expected shape.
std::optional<MountEntry> parse_mountinfo_line(std::string_view line);

}  // namespace corvane::mountinfo

// Which file system a folder met by the walk is on, for the folders where the device changes
// (a mount point): its type and what sort of file system that is. Read once per walk.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvane {

enum class FilesystemClass : std::uint8_t {
    local,    // a disk, a memory file system: walked like any other when the walk may leave the root's
    kernel,   // the kernel's own view of itself (proc, sysfs, cgroup, ...): never walked below the root
    network,  // over a network or in user space (nfs, cifs, 9p, fuse.*): walked only when asked
};

// The class of a Linux file-system type as mountinfo names it ("proc", "nfs4", "fuse.sshfs").
FilesystemClass filesystem_class(std::string_view type);

struct FilesystemInfo {
    std::string type;  // "ext4", "tmpfs", "proc", "nfs4"; on Windows "NTFS", "FAT32", ...
    FilesystemClass kind = FilesystemClass::local;
};

class MountTable {
public:
    // Linux: the kernel's table (/proc/self/mountinfo, or `file`); Windows: nothing to read, each
    // volume is asked about when the walk meets it. The error is one line for the user.
    static std::expected<MountTable, std::string> load(const std::string& file = {});

    // The file system with this device id, met by the walk at `path` (a folder whose device
    // differs from its parent's); nothing when the table does not know it.
    std::optional<FilesystemInfo> lookup(std::uint64_t device, std::string_view path) const;

    // For tables built by hand (tests) and by load().
    void add(std::uint64_t device, std::string mount_point, FilesystemInfo info);

private:
    std::unordered_map<std::uint64_t, FilesystemInfo> by_device_;
    std::unordered_map<std::string, FilesystemInfo> by_mount_point_;
};

}  // namespace corvane

/*
 * Sorts a file-system type name by exact match against a kernel list and a network list, then by
 * the "fuse." prefix. What matches none of these is local, so an unfamiliar type is treated like a
 * disk.
 */
#include "core/platform/mount_table.hpp"

#include <array>

namespace corvane {

FilesystemClass filesystem_class(std::string_view type) {
    static constexpr std::array<std::string_view, 20> kernel{
        "proc",    "sysfs",  "cgroup",   "cgroup2",  "devtmpfs", "devpts",  "debugfs",   "tracefs",     "securityfs", "bpf",
        "pstore",  "configfs", "efivarfs", "mqueue", "hugetlbfs", "fusectl", "binfmt_misc", "autofs", "rpc_pipefs", "nsfs"};
    static constexpr std::array<std::string_view, 9> network{"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "fuse", "afs", "ceph"};
    // Whole names are compared: "fusectl" is found here, and the network list's "fuse" does not
    // catch "fuseblk".
    for (std::string_view name : kernel)
        if (type == name) return FilesystemClass::kernel;
    for (std::string_view name : network)
        if (type == name) return FilesystemClass::network;
    // User-space file systems: "fuse.sshfs", "fuse.rclone", ... ("fuseblk", a local disk served
    // through a process, stays local).
    if (type.starts_with("fuse.")) return FilesystemClass::network;
    return FilesystemClass::local;
}

}  // namespace corvane

// The volume list on Linux: the mounts of local block devices, fixed or removable, one entry per
// mount point, with the label libblkid finds and the space statvfs reports.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <blkid/blkid.h>

#include "core/platform/canonical_path.hpp"
#include "core/records/text.hpp"
#include "backend/actions/platform_linux.hpp"
#include "core/platform/mountinfo_linux.hpp"

namespace corvane::desktop::linux_platform {

using mountinfo::MountEntry;
using mountinfo::parse_mountinfo_line;

namespace {

constexpr unsigned scsi_cdrom_major = 11;

// File systems that are never a local disk even when a device number looks like one.
bool is_excluded_type(std::string_view type) {
    constexpr std::array<std::string_view, 13> excluded{
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs", "9p", "davfs", "iso9660", "udf"};
    // FUSE file systems other than fuseblk are served by a process, often over the network.
    if (type.starts_with("fuse.")) return true;
    return std::ranges::find(excluded, type) != excluded.end();
}

bool file_exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::string first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The block device's folder in sysfs, resolved; empty when the mount has no block device.
std::string block_device_folder(const VolumeSources& sources, const MountEntry& mount) {
    const std::string link = sources.sys_dev_block + "/" + std::to_string(mount.major) + ":" + std::to_string(mount.minor);
    return canonical_path(link).value_or(std::string());
}

// A partition inherits the removable flag of the disk that holds it.
bool is_removable(const std::string& device_folder) {
    std::string disk = device_folder;
    if (file_exists(device_folder + "/partition")) disk = device_folder.substr(0, device_folder.rfind('/'));
    return first_line(disk + "/removable") == "1";
}

struct BlkidProbeRelease {
    void operator()(blkid_probe probe) const { blkid_free_probe(probe); }
};
using BlkidProbe = std::unique_ptr<std::remove_pointer_t<blkid_probe>, BlkidProbeRelease>;

// The file system's label as text; empty when there is none or the device cannot be read.
std::string volume_label(const std::string& source) {
    const BlkidProbe probe(blkid_new_probe_from_filename(source.c_str()));
    if (probe) {
        blkid_probe_enable_superblocks(probe.get(), 1);
        blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_LABEL);
        const char* label = nullptr;
        if (blkid_do_safeprobe(probe.get()) == 0 && blkid_probe_lookup_value(probe.get(), "LABEL", &label, nullptr) == 0 &&
            label)
            return lossy_utf8(label);
        return {};
    }
    // Reading the device needs rights a user seldom has; the system's blkid cache may know it.
    char* cached = blkid_get_tag_value(nullptr, "LABEL", source.c_str());
    if (!cached) return {};
    std::string label = lossy_utf8(cached);
    std::free(cached);
    return label;
}

std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

void read_space(VolumeInfo& volume) {
    struct statvfs space {};
    if (statvfs(volume.mount_point.c_str(), &space) != 0) return;  // both figures stay 0
    volume.total_bytes = saturating_product(space.f_blocks, space.f_frsize);
    volume.available_bytes = saturating_product(space.f_bfree, space.f_frsize);
}

std::optional<VolumeInfo> volume_of(const VolumeSources& sources, const MountEntry& mount) {
    if (is_excluded_type(mount.fs_type) || mount.major == scsi_cdrom_major) return std::nullopt;
    const std::string device_folder = block_device_folder(sources, mount);
    if (device_folder.empty()) return std::nullopt;  // pseudo, network or memory file system
    VolumeInfo volume;
    volume.name = volume_label(mount.source);
    volume.mount_point = mount.mount_point;
    volume.file_system = lossy_utf8(mount.fs_type);
    volume.is_removable = is_removable(device_folder);
    read_space(volume);
    return volume;
}

}  // namespace

std::vector<VolumeInfo> list_volumes(const VolumeSources& sources) {
    std::vector<VolumeInfo> volumes;
    std::ifstream in(sources.mountinfo);
    std::string line;
    while (std::getline(in, line)) {
        const auto mount = parse_mountinfo_line(line);
        if (!mount) continue;
        // A later mount on the same point hides the earlier one: what the point shows is the last.
        std::erase_if(volumes, [&](const VolumeInfo& v) { return v.mount_point == mount->mount_point; });
        if (auto volume = volume_of(sources, *mount)) volumes.push_back(std::move(*volume));
    }
    return volumes;
}

}  // namespace corvane::desktop::linux_platform

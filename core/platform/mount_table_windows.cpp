// The mount table on Windows: there is nothing to read ahead. A walk meets another volume only
// where it follows a mount point or a link (both are reparse points, not entered otherwise), and
// asks that volume about itself then: its file-system name and whether it is a network drive.
#include "core/platform/mount_table.hpp"

#include <windows.h>

#include <array>

#include "core/platform/wide_path_windows.hpp"

namespace corvane {

std::expected<MountTable, std::string> MountTable::load(const std::string&) { return MountTable{}; }

std::optional<FilesystemInfo> MountTable::lookup(std::uint64_t device, std::string_view path) const {
    if (auto found = by_device_.find(device); found != by_device_.end()) return found->second;
    const std::wstring wide = extended_path(path);
    if (wide.empty()) return std::nullopt;
    std::array<wchar_t, MAX_PATH + 1> volume{};
    // The volume the folder lies on: the mount point's target, for a mount point followed.
    if (!GetVolumePathNameW(wide.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) return std::nullopt;
    std::array<wchar_t, MAX_PATH + 1> name{};
    if (!GetVolumeInformationW(volume.data(), nullptr, 0, nullptr, nullptr, nullptr, name.data(),
                               static_cast<DWORD>(name.size())))
        return std::nullopt;
    FilesystemInfo info{to_utf8(name.data()), FilesystemClass::local};
    if (GetDriveTypeW(volume.data()) == DRIVE_REMOTE) info.kind = FilesystemClass::network;
    return info;
}

void MountTable::add(std::uint64_t device, std::string mount_point, FilesystemInfo info) {
    by_device_.insert_or_assign(device, info);
    by_mount_point_.insert_or_assign(std::move(mount_point), std::move(info));
}

}  // namespace corvane

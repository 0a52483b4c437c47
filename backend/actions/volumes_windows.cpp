// The volumes on Windows: every volume the system enumerates that has a mount path and is a fixed
// or removable drive, one entry per mount path (a drive letter, or a folder the volume is mounted
// on), with its label, file system and the space figures of that path.
#include "backend/actions/platform_windows.hpp"

#include "core/records/text.hpp"
#include "core/platform/wide_path_windows.hpp"

namespace corvane::desktop::windows_platform {
namespace {

class VolumeSearch {
public:
    explicit VolumeSearch(std::wstring& first) : handle_(FindFirstVolumeW(first.data(), static_cast<DWORD>(first.size()))) {}
    VolumeSearch(const VolumeSearch&) = delete;
    VolumeSearch& operator=(const VolumeSearch&) = delete;
    ~VolumeSearch() {
        if (handle_ != INVALID_HANDLE_VALUE) FindVolumeClose(handle_);
    }
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool next(std::wstring& name) { return FindNextVolumeW(handle_, name.data(), static_cast<DWORD>(name.size())); }

private:
    HANDLE handle_;
};

std::wstring until_nul(const std::wstring& buffer) { return buffer.substr(0, buffer.find(L'\0')); }

// The volume's mount paths, in the system's order; empty when it has none or they cannot be read.
std::vector<std::wstring> mount_paths(const std::wstring& volume) {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    DWORD needed = 0;
    while (!GetVolumePathNamesForVolumeNameW(volume.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()), &needed)) {
        if (GetLastError() != ERROR_MORE_DATA || needed <= buffer.size()) return {};
        buffer.assign(needed, L'\0');
    }
    std::vector<std::wstring> paths;  // a list of NUL-terminated strings ended by an empty one
    for (std::size_t at = 0; at < buffer.size() && buffer[at] != L'\0';) {
        const std::size_t end = buffer.find(L'\0', at);
        paths.push_back(buffer.substr(at, end - at));
        at = end + 1;
    }
    return paths;
}

std::string as_text(const wchar_t* text) { return lossy_utf8(detail::to_utf8(text)); }

void add_volume(const std::wstring& volume, std::vector<VolumeInfo>& out) {
    const std::vector<std::wstring> paths = mount_paths(volume);
    if (paths.empty()) return;
    const UINT type = GetDriveTypeW(volume.c_str());
    if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE) return;
    wchar_t label[MAX_PATH + 1] = {};
    wchar_t file_system[MAX_PATH + 1] = {};
    if (!GetVolumeInformationW(volume.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, file_system, MAX_PATH + 1))
        return;
    for (const std::wstring& path : paths) {
        VolumeInfo info;
        info.name = as_text(label);
        info.mount_point = detail::to_utf8(path);
        info.file_system = as_text(file_system);
        info.is_removable = type == DRIVE_REMOVABLE;
        ULARGE_INTEGER caller_free{}, total{}, free{};
        if (GetDiskFreeSpaceExW(path.c_str(), &caller_free, &total, &free)) {
            info.total_bytes = total.QuadPart;
            info.available_bytes = free.QuadPart;  // the whole volume's, not the caller's quota
        }
        out.push_back(std::move(info));
    }
}

}  // namespace

std::vector<VolumeInfo> list_volumes() {
    std::vector<VolumeInfo> volumes;
    std::wstring name(MAX_PATH + 1, L'\0');
    VolumeSearch search(name);
    if (!search) return volumes;
    do {
        add_volume(until_nul(name), volumes);
    } while (search.next(name));
    return volumes;
}

}  // namespace corvane::desktop::windows_platform

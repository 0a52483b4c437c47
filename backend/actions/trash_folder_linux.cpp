#include "backend/actions/trash_folder_linux.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include <glib.h>

#include "backend/actions/beneath_linux.hpp"
#include "core/platform/owner_only_folders_linux.hpp"
#include "core/platform/system_error.hpp"
#include "core/records/text.hpp"

namespace corvane::desktop::linux_platform {
namespace {

std::string mode_text(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// A folder opened with its status.
struct OpenFolder {
    FileDescriptor fd;
    struct stat status {};
};

// Opens `name` in `parent` as a private folder of this user's, creating it (0700) when missing; a
// link, a folder of someone else's or one open to others is refused with the reason.
std::expected<OpenFolder, std::string> own_folder(int parent, const std::string& name, const std::string& shown,
                                                  OthersMay others = OthersMay::nothing) {
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(shown + ": " + os_error_text(errno));
    OpenFolder folder{FileDescriptor(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))};
    if (!folder.fd) return std::unexpected(shown + ": " + os_error_text(errno));
    if (::fstat(folder.fd.get(), &folder.status) != 0) return std::unexpected(shown + ": " + os_error_text(errno));
    if (auto checked = check_private_folder(folder.status, shown, others); !checked) return std::unexpected(checked.error());
    return folder;
}

std::expected<TrashFolder, std::string> open_trash(const OpenFolder& base, const std::string& base_path, std::string top,
                                                   OthersMay others = OthersMay::nothing) {
    auto files = own_folder(base.fd.get(), "files", base_path + "/files", others);
    if (!files) return std::unexpected(files.error());
    auto info = own_folder(base.fd.get(), "info", base_path + "/info", others);
    if (!info) return std::unexpected(info.error());
    return TrashFolder{std::move(files->fd), std::move(info->fd), std::move(top), base_path,
                       identity_of(base.status), identity_of(files->status), identity_of(info->status)};
}

// The path without its last component; "/" for a component right below it.
std::string parent_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The device the path is on, or would be on once its missing folders are made: that of the
// nearest of it and its folders that exists.
std::optional<dev_t> device_to_be(std::string path) {
    while (!path.empty()) {
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0) return status.st_dev;
        if (path == "/") break;
        path = parent_of(path);
    }
    return std::nullopt;
}

// The home trash, its missing folders created, when it is (or would be) on the item's file system.
std::expected<std::optional<TrashFolder>, std::string> home_trash(dev_t device) {
    const std::string data = g_get_user_data_dir();
    if (!data.starts_with('/')) return std::unexpected("the data folder " + lossy_utf8(data) + " is not an absolute path");
    if (device_to_be(data + "/Trash") != device) return std::optional<TrashFolder>{};
    if (auto made = make_owner_only_folders(data); !made) return std::unexpected(made.error());
    FileDescriptor data_folder(::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!data_folder) return std::unexpected(data + ": " + os_error_text(errno));
    auto trash = own_folder(data_folder.get(), "Trash", data + "/Trash", OthersMay::read);
    if (!trash) return std::unexpected(trash.error());
    // Made on another file system after all (a mount met on the way): the mount's own trash serves.
    if (trash->status.st_dev != device) return std::optional<TrashFolder>{};
    auto folder = open_trash(*trash, data + "/Trash", {}, OthersMay::read);
    if (!folder) return std::unexpected(folder.error());
    return std::optional<TrashFolder>(std::move(*folder));
}

// The top of the mount a folder lies on: its highest folder on the same device.
std::string mount_top(std::string top, dev_t device) {
    while (top != "/") {
        const std::string up = parent_of(top);
        struct stat status {};
        if (up.empty() || ::lstat(up.c_str(), &status) != 0 || status.st_dev != device) return top;
        top = up;
    }
    return top;
}

// The trash at the top of the item's mount: $top/.Trash/$uid when root made $top/.Trash (a sticky
// folder, not a link; one of any other user's could have our folder in it renamed at will), else
// $top/.Trash-$uid.
std::expected<TrashFolder, std::string> mount_trash(const std::string& top) {
    FileDescriptor top_folder(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top_folder) return std::unexpected(top + ": " + os_error_text(errno));
    const std::string uid = std::to_string(::geteuid());
    const std::string prefix = top == "/" ? "" : top;
    struct stat shared {};
    if (::fstatat(top_folder.get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX) && shared.st_uid == 0) {
        FileDescriptor shared_folder(::openat(top_folder.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (shared_folder) {
            if (auto mine = own_folder(shared_folder.get(), uid, prefix + "/.Trash/" + uid)) {
                if (auto folder = open_trash(*mine, prefix + "/.Trash/" + uid, top)) return folder;
            }
        }
    }
    const std::string name = ".Trash-" + uid;
    auto mine = own_folder(top_folder.get(), name, prefix + "/" + name);
    if (!mine) return std::unexpected(mine.error());
    return open_trash(*mine, prefix + "/" + name, top);
}

}  // namespace

std::expected<void, std::string> check_private_folder(const struct stat& status, const std::string& shown,
                                                      OthersMay others) {
    if (!S_ISDIR(status.st_mode)) return std::unexpected(shown + " is not a folder");
    if (status.st_uid != ::geteuid()) return std::unexpected(shown + " belongs to another user");
    if (others == OthersMay::read && (status.st_mode & 022) != 0)
        return std::unexpected(shown + " may be changed by other users (mode " + mode_text(status.st_mode) +
                               "): the trash keeps only what nobody else can change");
    if (others == OthersMay::nothing && (status.st_mode & 077) != 0)
        return std::unexpected(shown + " is open to other users (mode " + mode_text(status.st_mode) +
                               "): the trash keeps only what nobody else can reach");
    return {};
}

std::expected<const TrashFolder*, std::string> TrashFolders::for_item(const std::string& folder_path, dev_t device) {
    for (const auto& [served, folder] : folders_)
        if (served == device) return &folder;
    auto home = home_trash(device);
    if (!home) return std::unexpected(home.error());
    std::expected<TrashFolder, std::string> folder =
        *home ? std::expected<TrashFolder, std::string>(std::move(**home)) : mount_trash(mount_top(folder_path, device));
    if (!folder) return std::unexpected(folder.error());
    folders_.emplace_back(device, std::move(*folder));
    return &folders_.back().second;
}

}  // namespace corvane::desktop::linux_platform

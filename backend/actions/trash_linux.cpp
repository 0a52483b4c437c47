// The trash on Linux, as the freedesktop.org trash specification has it and GIO keeps it: the item
// moves into $XDG_DATA_HOME/Trash when that is on its file system, else into the trash at the top
// of its own mount ($topdir/.Trash/$uid, or $topdir/.Trash-$uid), with a .trashinfo file naming
// where it was and when it went. The move is one renameat() from the item's folder, held open
// from the scan's root (beneath_linux), so the entry moved is the one below the root whatever is
// swapped on the way meanwhile. It moves or fails; it never copies and never deletes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string_view>

#include <glib.h>

#include "backend/actions/beneath_linux.hpp"
#include "backend/actions/platform_linux.hpp"
#include "core/platform/file_descriptor_linux.hpp"
#include "core/platform/system_error.hpp"
#include "core/records/text.hpp"

namespace corvane::desktop::linux_platform {
namespace {

// A trash folder: its files/ and info/ folders, open, and what its .trashinfo paths are relative
// to (empty for the home trash, whose paths are absolute).
struct TrashFolder {
    FileDescriptor files;
    FileDescriptor info;
    std::string top;
    std::string path;
};

// Opens `name` in `parent` as a folder of this user's, creating it (0700) when missing; a link,
// or a folder of someone else's, is refused.
std::expected<FileDescriptor, std::string> own_folder(int parent, const std::string& name, const std::string& shown) {
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(shown + ": " + os_error_text(errno));
    FileDescriptor folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return std::unexpected(shown + ": " + os_error_text(errno));
    struct stat status {};
    if (::fstat(folder.get(), &status) != 0) return std::unexpected(shown + ": " + os_error_text(errno));
    if (status.st_uid != ::geteuid()) return std::unexpected(shown + " belongs to another user");
    return folder;
}

std::expected<TrashFolder, std::string> open_trash(int base, const std::string& base_path, std::string top) {
    auto files = own_folder(base, "files", base_path + "/files");
    if (!files) return std::unexpected(files.error());
    auto info = own_folder(base, "info", base_path + "/info");
    if (!info) return std::unexpected(info.error());
    return TrashFolder{std::move(*files), std::move(*info), std::move(top), base_path};
}

// The home trash, created when missing, when it is on the item's file system.
std::expected<std::optional<TrashFolder>, std::string> home_trash(dev_t device) {
    const std::string data = g_get_user_data_dir();
    if (::mkdir(data.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(data + ": " + os_error_text(errno));
    FileDescriptor data_folder(::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!data_folder) return std::unexpected(data + ": " + os_error_text(errno));
    auto trash = own_folder(data_folder.get(), "Trash", data + "/Trash");
    if (!trash) return std::unexpected(trash.error());
    struct stat status {};
    if (::fstat(trash->get(), &status) != 0) return std::unexpected(data + "/Trash: " + os_error_text(errno));
    if (status.st_dev != device) return std::optional<TrashFolder>{};
    auto folder = open_trash(trash->get(), data + "/Trash", {});
    if (!folder) return std::unexpected(folder.error());
    return std::optional<TrashFolder>(std::move(*folder));
}

// The top of the mount the path lies on: its highest folder on the same device.
std::string mount_top(const std::string& path, dev_t device) {
    std::string top = path;
    while (true) {
        const std::size_t slash = top.find_last_of('/');
        if (slash == std::string::npos) return top;
        const std::string up = slash == 0 ? "/" : top.substr(0, slash);
        struct stat status {};
        if (up == top || ::lstat(up.c_str(), &status) != 0 || status.st_dev != device) return top;
        top = up;
    }
}

// The trash at the top of the item's mount: $top/.Trash/$uid when the administrator made
// $top/.Trash (a sticky folder, not a link), else $top/.Trash-$uid.
std::expected<TrashFolder, std::string> mount_trash(const std::string& top) {
    FileDescriptor top_folder(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top_folder) return std::unexpected(top + ": " + os_error_text(errno));
    const std::string uid = std::to_string(::geteuid());
    const std::string prefix = top == "/" ? "" : top;
    struct stat shared {};
    if (::fstatat(top_folder.get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX)) {
        FileDescriptor shared_folder(::openat(top_folder.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (shared_folder) {
            if (auto mine = own_folder(shared_folder.get(), uid, prefix + "/.Trash/" + uid)) {
                if (auto folder = open_trash(mine->get(), prefix + "/.Trash/" + uid, top)) return folder;
            }
        }
    }
    const std::string name = ".Trash-" + uid;
    auto mine = own_folder(top_folder.get(), name, prefix + "/" + name);
    if (!mine) return std::unexpected(mine.error());
    return open_trash(mine->get(), prefix + "/" + name, top);
}

// The path as a .trashinfo file holds it: every byte outside A-Z a-z 0-9 - . _ ~ / as %XX.
std::string escaped_path(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~' || c == '/') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

// The name in the trash: the item's own, then "name.2.ext", "name.3.ext", … as GIO names them.
std::string numbered_name(const std::string& name, unsigned number) {
    if (number == 1) return name;
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) return name + "." + std::to_string(number);
    return name.substr(0, dot) + "." + std::to_string(number) + name.substr(dot);
}

std::string deletion_date() {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::expected<TrashEntry, std::string> trash(const ItemLocation& item) {
    const std::string shown = lossy_utf8(item.path);
    auto held = hold_beneath(item);
    if (!held) return std::unexpected("cannot move " + shown + " to the trash: " + held.error());
    const dev_t device = held->status.st_dev;

    auto home = home_trash(device);
    if (!home) return std::unexpected("cannot move " + shown + " to the trash: " + home.error());
    std::expected<TrashFolder, std::string> folder =
        *home ? std::expected<TrashFolder, std::string>(std::move(**home)) : mount_trash(mount_top(item.path, device));
    if (!folder) return std::unexpected("cannot move " + shown + " to the trash: " + folder.error());

    // The original path, absolute in the home trash, relative to the mount's top in its own.
    std::string_view original = item.path;
    if (!folder->top.empty()) original.remove_prefix(folder->top == "/" ? 1 : folder->top.size() + 1);
    const std::string info_text =
        "[Trash Info]\nPath=" + escaped_path(original) + "\nDeletionDate=" + deletion_date() + "\n";

    // The .trashinfo file is created first, exclusively: it reserves the name in the trash.
    for (unsigned number = 1; number < 100000; ++number) {
        const std::string name = numbered_name(held->name, number);
        const std::string info_name = name + ".trashinfo";
        FileDescriptor info(::openat(folder->info.get(), info_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!info) {
            if (errno == EEXIST) continue;
            return std::unexpected("cannot move " + shown + " to the trash: " + os_error_text(errno));
        }
        if (!write_all(info.get(), info_text) || ::fsync(info.get()) != 0) {
            const std::string reason = os_error_text(errno);
            ::unlinkat(folder->info.get(), info_name.c_str(), 0);
            return std::unexpected("cannot move " + shown + " to the trash: " + reason);
        }
        // RENAME_NOREPLACE: a file left in files/ without its info is never overwritten. A file
        // system without it (EINVAL) gets the plain move: the info file has reserved the name.
        int moved = ::renameat2(held->folder.get(), held->name.c_str(), folder->files.get(), name.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && errno == EINVAL)
            moved = ::renameat(held->folder.get(), held->name.c_str(), folder->files.get(), name.c_str());
        if (moved == 0) return TrashEntry{folder->path, name, folder->top};
        const int error = errno;
        ::unlinkat(folder->info.get(), info_name.c_str(), 0);
        if (error == EEXIST) continue;
        return std::unexpected("cannot move " + shown + " to the trash: " + os_error_text(error));
    }
    return std::unexpected("cannot move " + shown + " to the trash: no free name in the trash");
}

}  // namespace corvane::desktop::linux_platform

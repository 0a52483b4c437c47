// Putting an item back from the freedesktop.org trash: its .trashinfo names where it was; the item
// moves back there with one renameat2(RENAME_NOREPLACE) from the trash's files/ folder into its
// original folder, reached from the scan's root without following a link (beneath_linux). Only
// what the trash recorded is trusted: the trash folder, its files/ and info/ must be the very
// folders the item went into (device and inode), still this user's and open to nobody else, the
// entry the very one moved, and its original folder the one it left. It never replaces anything:
// a taken place, a gone entry or a file system that cannot move without replacing refuses, and
// the item stays in the trash.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "backend/actions/beneath_linux.hpp"
#include "backend/actions/parallel_calls.hpp"
#include "backend/actions/platform_linux.hpp"
#include "backend/actions/trash_folder_linux.hpp"
#include "core/platform/file_descriptor_linux.hpp"
#include "core/platform/system_error.hpp"
#include "core/records/text.hpp"

namespace corvane::desktop::linux_platform {
namespace {

constexpr std::size_t max_info_size = 64 * 1024;

std::optional<int> hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return std::nullopt;
}

// The %XX escapes of a .trashinfo path undone; nothing when an escape is broken.
std::optional<std::string> unescaped_path(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const auto high = hex_value(text[i + 1]);
        const auto low = hex_value(text[i + 2]);
        if (!high || !low) return std::nullopt;
        out += static_cast<char>(*high * 16 + *low);
        i += 2;
    }
    return out;
}

// The file's text, or the system's error number (EFBIG past max_info_size).
std::expected<std::string, int> read_small_file(int folder, const std::string& name) {
    FileDescriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return std::unexpected(errno);
    std::string text;
    char buffer[4096];
    while (text.size() <= max_info_size) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(errno);
        if (got == 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return std::unexpected(EFBIG);
}

// The original path a .trashinfo names: its "Path=" line in the [Trash Info] group, made
// absolute against the trash's top when relative.
std::optional<std::string> info_original_path(std::string_view info, const std::string& top) {
    bool in_group = false;
    while (!info.empty()) {
        const std::size_t end = info.find('\n');
        std::string_view line = info.substr(0, end);
        info.remove_prefix(end == std::string_view::npos ? info.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with('[')) {
            in_group = line == "[Trash Info]";
            continue;
        }
        if (!in_group || !line.starts_with("Path=")) continue;
        auto path = unescaped_path(line.substr(5));
        if (!path || path->empty()) return std::nullopt;
        if (path->front() == '/') return path;
        if (top.empty()) return std::nullopt;
        return (top == "/" ? std::string("/") : top + "/") + *path;
    }
    return std::nullopt;
}

// The original folder of the item, open, reached from the scan's root without following a link.
std::expected<FileDescriptor, std::string> open_original_folder(const ItemLocation& original, const std::string& folder) {
    if (folder == original.root || folder + "/" == original.root) return open_root(original);
    auto held = hold_beneath(ItemLocation{original.root, folder, original.root_identity});
    if (!held) return std::unexpected("its folder " + lossy_utf8(folder) + ": " + held.error());
    if (!S_ISDIR(held->status.st_mode))
        return std::unexpected("its folder " + lossy_utf8(folder) + " is no longer a folder");
    FileDescriptor opened(::openat(held->folder.get(), held->name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened) return std::unexpected("its folder " + lossy_utf8(folder) + ": " + os_error_text(errno));
    return opened;
}

// open_original_folder, checked to be the very folder the item left: a folder put in its place
// since (by whoever can write beside it) never receives the item.
std::expected<FileDescriptor, std::string> hold_original_folder(const ItemLocation& original, const FileIdentity& recorded) {
    const std::size_t slash = original.path.find_last_of('/');
    const std::string folder = slash == 0 ? std::string("/") : original.path.substr(0, slash);
    auto opened = open_original_folder(original, folder);
    if (!opened) return opened;
    struct stat status {};
    if (::fstat(opened->get(), &status) != 0) return std::unexpected("its folder " + lossy_utf8(folder) + ": " + os_error_text(errno));
    if (identity_of(status) != recorded)
        return std::unexpected("its folder " + lossy_utf8(folder) + " is no longer the one it was moved from");
    return opened;
}

// The folder a trash entry is in (the trash folder, its files/ or its info/), opened from
// `parent` without following a link, and checked to be the folder the item was moved into, still
// this user's and open to nobody else: another user who could swap it could choose what comes
// back, and where.
std::expected<FileDescriptor, std::string> recorded_trash_folder(int parent, const std::string& name, int access,
                                                                 const FileIdentity& recorded, const std::string& shown,
                                                                 OthersMay others) {
    FileDescriptor folder(::openat(parent, name.c_str(), access | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        const int error = errno;
        if (error == ENOENT && parent != AT_FDCWD) return std::unexpected(std::string("its entry in the trash is gone"));
        if (error == ENOTDIR || error == ELOOP) return std::unexpected(shown + " is no longer the folder the item was moved into");
        return std::unexpected(shown + ": " + os_error_text(error));
    }
    struct stat status {};
    if (::fstat(folder.get(), &status) != 0) return std::unexpected(shown + ": " + os_error_text(errno));
    if (identity_of(status) != recorded) return std::unexpected(shown + " is no longer the folder the item was moved into");
    if (auto checked = check_private_folder(status, shown, others); !checked) return std::unexpected(checked.error());
    return folder;
}

// An item moved back: its path, and its .trashinfo, which is to go with it.
struct PutBack {
    std::string path;
    FileDescriptor info_folder;
    std::string info_name;
};

// Everything of a restore but removing the .trashinfo.
std::expected<PutBack, std::string> put_back(const TrashedItem& item) {
    const std::string shown = lossy_utf8(item.original.path);
    auto refused = [&](const std::string& reason) {
        return std::unexpected("cannot put " + shown + " back: " + reason + "; nothing was moved");
    };
    const TrashEntry& entry = item.entry;
    if (entry.folder.empty() || entry.name.empty()) return refused("its place in the trash is not known");

    const std::string trash_shown = "the trash " + lossy_utf8(entry.folder);
    // The home trash's paths are absolute (no top); a mount's are relative to its top.
    const OthersMay others = entry.top.empty() ? OthersMay::read : OthersMay::nothing;
    auto trash = recorded_trash_folder(AT_FDCWD, entry.folder, O_PATH, entry.folder_identity, trash_shown, others);
    if (!trash) return refused(trash.error());
    auto info = recorded_trash_folder(trash->get(), "info", O_RDONLY, entry.info_identity, trash_shown + "/info", others);
    if (!info) return refused(info.error());
    auto files =
        recorded_trash_folder(trash->get(), "files", O_PATH, entry.files_identity, trash_shown + "/files", others);
    if (!files) return refused(files.error());

    const std::string info_name = entry.name + ".trashinfo";
    auto info_text = read_small_file(info->get(), info_name);
    if (!info_text)
        return refused(info_text.error() == ENOENT ? "its entry in the trash is gone"
                                                   : "its trash entry: " + os_error_text(info_text.error()));
    const auto named = info_original_path(*info_text, entry.top);
    if (!named || *named != item.original.path) return refused("its entry in the trash no longer names that place");

    struct stat status {};
    if (::fstatat(files->get(), entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return refused(errno == ENOENT ? "its entry in the trash is gone" : os_error_text(errno));
    if (identity_of(status) != entry.item_identity) return refused("its entry in the trash is not the item that was moved there");

    auto folder = hold_original_folder(item.original, entry.original_folder_identity);
    if (!folder) return refused(folder.error());
    const std::string name = item.original.path.substr(item.original.path.find_last_of('/') + 1);
    if (::renameat2(files->get(), entry.name.c_str(), folder->get(), name.c_str(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        if (error == EEXIST) return refused("something else is there now");
        if (error == ENOENT) return refused("its entry in the trash is gone");
        if (error == EINVAL) return refused("its file system cannot move an item without replacing what is there");
        return refused(os_error_text(error));
    }
    return PutBack{item.original.path, std::move(*info), info_name};
}

// The item is back; its .trashinfo goes with it, or the trash would list an entry that is gone.
void remove_info(const PutBack& done) { ::unlinkat(done.info_folder.get(), done.info_name.c_str(), 0); }

// How many items a batch puts back before their .trashinfo files go (each holds a descriptor),
// and how many of those removals run at once: they wait on the file system's journal, and
// waiting together they are served together.
constexpr std::size_t batch_chunk = 128;
constexpr unsigned parallel_removals = 32;

}  // namespace

std::expected<std::string, std::string> restore(const TrashedItem& item) {
    auto done = put_back(item);
    if (!done) return std::unexpected(done.error());
    remove_info(*done);
    return std::move(done->path);
}

std::vector<std::expected<std::string, std::string>> restore_all(std::span<const TrashedItem> items) {
    std::vector<std::expected<std::string, std::string>> results;
    results.reserve(items.size());
    for (std::size_t begin = 0; begin < items.size(); begin += batch_chunk) {
        const auto chunk = items.subspan(begin, std::min(batch_chunk, items.size() - begin));
        std::vector<std::expected<PutBack, std::string>> done;
        done.reserve(chunk.size());
        for (const TrashedItem& item : chunk) done.push_back(put_back(item));
        call_in_parallel(done.size(), parallel_removals, [&](std::size_t i) {
            if (done[i]) remove_info(*done[i]);
        });
        for (auto& one : done) results.push_back(one ? std::expected<std::string, std::string>(std::move(one->path)) : std::unexpected(one.error()));
    }
    return results;
}

}  // namespace corvane::desktop::linux_platform

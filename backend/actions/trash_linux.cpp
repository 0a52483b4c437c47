// The trash on Linux, as the freedesktop.org trash specification has it and GIO keeps it: the item
// moves into $XDG_DATA_HOME/Trash when that is on its file system, else into the trash at the top
// of its own mount ($topdir/.Trash/$uid, or $topdir/.Trash-$uid), with a .trashinfo file naming
// where it was and when it went. The move is one renameat() from the item's folder, held open
// from the scan's root (beneath_linux), so the entry moved is the one below the root whatever is
// swapped on the way meanwhile. It moves or fails; it never copies and never deletes. Each
// .trashinfo reaches the disk before its item moves. A batch writes the .trashinfo files of up to
// 128 items first and flushes them 32 at a time, so that one journal commit serves many: on a disk
// that honours flushes each costs milliseconds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <deque>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <glib.h>

#include "backend/actions/beneath_linux.hpp"
#include "backend/actions/parallel_calls.hpp"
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

std::string failure(const std::string& shown, const std::string& reason) {
    return "cannot move " + shown + " to the trash: " + reason;
}

// The trash folders a batch has opened, by the device they serve: items of one file system share one.
class TrashFolders {
public:
    std::expected<const TrashFolder*, std::string> for_item(const ItemLocation& item, dev_t device) {
        for (const auto& [served, folder] : folders_)
            if (served == device) return &folder;
        auto home = home_trash(device);
        if (!home) return std::unexpected(home.error());
        std::expected<TrashFolder, std::string> folder =
            *home ? std::expected<TrashFolder, std::string>(std::move(**home)) : mount_trash(mount_top(item.path, device));
        if (!folder) return std::unexpected(folder.error());
        folders_.emplace_back(device, std::move(*folder));
        return &folders_.back().second;
    }

private:
    std::deque<std::pair<dev_t, TrashFolder>> folders_;
};

// An item on its way to the trash: the item held below its root, a name reserved in its trash by
// the .trashinfo written there (not yet flushed), the item not yet moved.
struct PendingMove {
    HeldEntry held;
    const TrashFolder* folder = nullptr;
    unsigned number = 0;
    std::string name;
    FileDescriptor info;
};

// Holds the item and writes its .trashinfo under the first free name from `first` on: created
// exclusively, it reserves the name in the trash.
std::expected<PendingMove, std::string> prepare_move(const ItemLocation& item, TrashFolders& folders, unsigned first) {
    PendingMove move;
    auto held = hold_beneath(item);
    if (!held) return std::unexpected(held.error());
    move.held = std::move(*held);
    auto folder = folders.for_item(item, move.held.status.st_dev);
    if (!folder) return std::unexpected(folder.error());
    move.folder = *folder;

    // The original path, absolute in the home trash, relative to the mount's top in its own.
    std::string_view original = item.path;
    if (!move.folder->top.empty()) original.remove_prefix(move.folder->top == "/" ? 1 : move.folder->top.size() + 1);
    const std::string info_text =
        "[Trash Info]\nPath=" + escaped_path(original) + "\nDeletionDate=" + deletion_date() + "\n";
    for (move.number = first; move.number < 100000; ++move.number) {
        move.name = numbered_name(move.held.name, move.number);
        const std::string info_name = move.name + ".trashinfo";
        move.info = FileDescriptor(::openat(move.folder->info.get(), info_name.c_str(),
                                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!move.info) {
            if (errno == EEXIST) continue;
            return std::unexpected(os_error_text(errno));
        }
        if (!write_all(move.info.get(), info_text)) {
            const std::string reason = os_error_text(errno);
            ::unlinkat(move.folder->info.get(), info_name.c_str(), 0);
            return std::unexpected(reason);
        }
        return move;
    }
    return std::unexpected(std::string("no free name in the trash"));
}

// How many .trashinfo files of a batch are flushed at the same time. A flush waits for the file
// system's journal and the disk's cache, milliseconds each; flushes that wait together are served
// by one journal commit, so the batch waits about once per this many items.
constexpr unsigned parallel_flushes = 32;

// Flushes every written .trashinfo of the batch, several at once; answers which succeeded.
std::vector<char> flush_all(const std::vector<std::expected<PendingMove, std::string>>& moves) {
    std::vector<char> flushed(moves.size(), 0);
    call_in_parallel(moves.size(), parallel_flushes, [&](std::size_t i) {
        if (moves[i]) flushed[i] = ::fsync(moves[i]->info.get()) == 0;
    });
    return flushed;
}

enum class MoveOutcome : std::uint8_t { moved, name_taken, failed };

// Flushes the .trashinfo (unless it was flushed since it was written), then
// moves the item into files/ under the reserved name. On any failure the .trashinfo is removed
// again.
MoveOutcome finish_move(PendingMove& move, bool flushed, std::string& reason) {
    const std::string info_name = move.name + ".trashinfo";
    if (!flushed && ::fsync(move.info.get()) != 0) {
        reason = os_error_text(errno);
        ::unlinkat(move.folder->info.get(), info_name.c_str(), 0);
        return MoveOutcome::failed;
    }
    // RENAME_NOREPLACE: a file left in files/ without its info is never overwritten. A file
    // system without it (EINVAL) gets the plain move: the info file has reserved the name.
    int moved = ::renameat2(move.held.folder.get(), move.held.name.c_str(), move.folder->files.get(), move.name.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && errno == EINVAL)
        moved = ::renameat(move.held.folder.get(), move.held.name.c_str(), move.folder->files.get(), move.name.c_str());
    if (moved == 0) return MoveOutcome::moved;
    const int error = errno;
    ::unlinkat(move.folder->info.get(), info_name.c_str(), 0);
    if (error == EEXIST) return MoveOutcome::name_taken;
    reason = os_error_text(error);
    return MoveOutcome::failed;
}

TrashEntry entry_of(const PendingMove& move) { return TrashEntry{move.folder->path, move.name, move.folder->top}; }

// One item all the way, trying the next names while a name reserved in info/ is taken in files/.
std::expected<TrashEntry, std::string> trash_one(const ItemLocation& item, TrashFolders& folders, unsigned first) {
    const std::string shown = lossy_utf8(item.path);
    while (first < 100000) {
        auto move = prepare_move(item, folders, first);
        if (!move) return std::unexpected(failure(shown, move.error()));
        std::string reason;
        switch (finish_move(*move, false, reason)) {
            case MoveOutcome::moved: return entry_of(*move);
            case MoveOutcome::failed: return std::unexpected(failure(shown, reason));
            case MoveOutcome::name_taken: first = move->number + 1; break;
        }
    }
    return std::unexpected(failure(shown, "no free name in the trash"));
}

// How many items a batch prepares before it moves them: each holds two descriptors meanwhile.
constexpr std::size_t batch_chunk = 128;

}  // namespace

std::expected<TrashEntry, std::string> trash(const ItemLocation& item) {
    TrashFolders folders;
    return trash_one(item, folders, 1);
}

std::vector<std::expected<TrashEntry, std::string>> trash_all(std::span<const ItemLocation> items) {
    std::vector<std::expected<TrashEntry, std::string>> results;
    results.reserve(items.size());
    TrashFolders folders;
    for (std::size_t begin = 0; begin < items.size(); begin += batch_chunk) {
        const auto chunk = items.subspan(begin, std::min(batch_chunk, items.size() - begin));
        // Every .trashinfo of the chunk written first, then flushed together; one whose flush
        // failed is flushed again before its move, which then fails with the reason.
        std::vector<std::expected<PendingMove, std::string>> moves;
        moves.reserve(chunk.size());
        for (const ItemLocation& item : chunk) moves.push_back(prepare_move(item, folders, 1));
        const std::vector<char> flushed = flush_all(moves);
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            const std::string shown = lossy_utf8(chunk[i].path);
            auto& move = moves[i];
            if (!move) {
                results.push_back(std::unexpected(failure(shown, move.error())));
                continue;
            }
            std::string reason;
            switch (finish_move(*move, flushed[i] != 0, reason)) {
                case MoveOutcome::moved: results.push_back(entry_of(*move)); break;
                case MoveOutcome::failed: results.push_back(std::unexpected(failure(shown, reason))); break;
                case MoveOutcome::name_taken: results.push_back(trash_one(chunk[i], folders, move->number + 1)); break;
            }
            move = std::unexpected(std::string());  // its descriptors closed as soon as it is done
        }
    }
    return results;
}

}  // namespace corvane::desktop::linux_platform

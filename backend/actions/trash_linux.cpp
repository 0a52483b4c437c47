// The trash on Linux, as the freedesktop.org trash specification has it and GIO keeps it: the item
// moves into $XDG_DATA_HOME/Trash when that is on its file system, else into the trash at the top
// of its own mount ($topdir/.Trash/$uid, or $topdir/.Trash-$uid), with a .trashinfo file naming
// where it was and when it went. The move is one renameat() from the item's folder, held open
// from the scan's root (beneath_linux), so the entry moved is the one below the root whatever is
// swapped on the way meanwhile. It moves or fails; it never copies and never deletes. Each
// .trashinfo reaches the disk before its item moves. A batch writes the .trashinfo files of up to
// 128 items first and flushes them 32 at a time, so that one journal commit serves many: on a disk
// that honours flushes each costs milliseconds. Each item moves or fails alone: an item that is
// or holds a mount point is refused (mount_points_linux), and a .trashinfo whose item did not
// move is removed again, so the trash never lists what it does not hold.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <exception>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/actions/beneath_linux.hpp"
#include "backend/actions/mount_points_linux.hpp"
#include "backend/actions/parallel_calls.hpp"
#include "backend/actions/platform_linux.hpp"
#include "backend/actions/trash_folder_linux.hpp"
#include "core/platform/file_descriptor_linux.hpp"
#include "core/platform/platform_path.hpp"
#include "core/platform/system_error.hpp"
#include "core/records/text.hpp"

namespace corvane::desktop::linux_platform {
namespace {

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

// The longest name in the trash: its .trashinfo must fit in a name too.
constexpr std::size_t max_trash_name = NAME_MAX - std::string_view(".trashinfo").size();
// The longest extension a shortened name keeps.
constexpr std::size_t max_kept_extension = 32;

// The first bytes of `text`, at most `size` of them, cut between two characters when it is text.
std::string head_of(std::string_view text, std::size_t size) {
    if (text.size() <= size) return std::string(text);
    if (is_valid_utf8(text))
        while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
    return std::string(text.substr(0, size));
}

// numbered_name, shortened when it leaves no room for ".trashinfo": the name's start, then its
// number and extension; the whole name stays in the .trashinfo's Path=. Two items never share one:
// each name is reserved by creating its .trashinfo exclusively, a taken one tries the next number.
std::string trash_name(const std::string& name, unsigned number) {
    std::string numbered = numbered_name(name, number);
    if (numbered.size() <= max_trash_name) return numbered;
    const std::size_t dot = name.find('.');
    const bool keeps_extension = dot != std::string::npos && name.size() - dot <= max_kept_extension;
    const std::string suffix = (number == 1 ? std::string() : "." + std::to_string(number)) +
                               (keeps_extension ? name.substr(dot) : std::string());
    const std::string_view stem = keeps_extension ? std::string_view(name).substr(0, dot) : std::string_view(name);
    return head_of(stem, max_trash_name - suffix.size()) + suffix;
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

// A .trashinfo written and not yet matched by its item in files/: removed again when it goes out
// of scope unless kept, so that an item that was not moved never leaves an entry in the trash.
class InfoReservation {
public:
    InfoReservation() = default;
    InfoReservation(int folder, std::string name, FileDescriptor file)
        : folder_(folder), name_(std::move(name)), file_(std::move(file)) {}
    InfoReservation(InfoReservation&& other) noexcept
        : folder_(std::exchange(other.folder_, -1)), name_(std::move(other.name_)), file_(std::move(other.file_)) {}
    InfoReservation& operator=(InfoReservation&& other) noexcept {
        if (this != &other) {
            release();
            folder_ = std::exchange(other.folder_, -1);
            name_ = std::move(other.name_);
            file_ = std::move(other.file_);
        }
        return *this;
    }
    InfoReservation(const InfoReservation&) = delete;
    InfoReservation& operator=(const InfoReservation&) = delete;
    ~InfoReservation() { release(); }

    int file() const { return file_.get(); }
    // The item is in files/: its .trashinfo stays.
    void keep() { folder_ = -1; }
    // Removes the .trashinfo now.
    void release() {
        if (folder_ >= 0) ::unlinkat(folder_, name_.c_str(), 0);
        folder_ = -1;
    }

private:
    int folder_ = -1;  // info/, owned by the trash folder, which outlives every move
    std::string name_;
    FileDescriptor file_;
};

// An item on its way to the trash: the item held below its root, a name reserved in its trash by
// the .trashinfo written there (not yet flushed), the item not yet moved.
struct PendingMove {
    HeldEntry held;
    struct stat held_folder {};  // the folder the item leaves
    const TrashFolder* folder = nullptr;
    unsigned number = 0;
    std::string name;
    InfoReservation info;
};

// The original path as its .trashinfo holds it: absolute in the home trash, relative to the
// mount's top in a mount's own.
std::expected<std::string_view, std::string> path_in_info(const std::string& path, const std::string& top) {
    if (top.empty()) return path;
    if (top == "/") return std::string_view(path).substr(1);
    if (path.size() <= top.size() + 1 || !path_within(path, top))
        return std::unexpected("it does not lie below the top of its mount, " + lossy_utf8(top));
    return std::string_view(path).substr(top.size() + 1);
}

// Everything a move needs before its .trashinfo is written: the item held, refused when it is
// or holds a mount point, and its trash.
std::expected<PendingMove, std::string> hold_for_trash(const ItemLocation& item, TrashFolders& folders,
                                                       const MountPoints& mounts) {
    PendingMove move;
    auto held = hold_beneath(item);
    if (!held) return std::unexpected(held.error());
    move.held = std::move(*held);
    if (::fstat(move.held.folder.get(), &move.held_folder) != 0) return std::unexpected(os_error_text(errno));
    if (auto refused = mounts.refusal(item.path, move.held.status, move.held_folder)) return std::unexpected(*refused);
    const std::size_t slash = item.path.find_last_of('/');
    auto folder = folders.for_item(slash == 0 ? std::string("/") : item.path.substr(0, slash), move.held.status.st_dev);
    if (!folder) return std::unexpected(folder.error());
    move.folder = *folder;
    return move;
}

// Holds the item and writes its .trashinfo under the first free name from `first` on: created
// exclusively, it reserves the name in the trash.
std::expected<PendingMove, std::string> prepare_move(const ItemLocation& item, TrashFolders& folders,
                                                     const MountPoints& mounts, unsigned first) {
    auto move = hold_for_trash(item, folders, mounts);
    if (!move) return move;
    auto original = path_in_info(item.path, move->folder->top);
    if (!original) return std::unexpected(original.error());
    const std::string info_text =
        "[Trash Info]\nPath=" + escaped_path(*original) + "\nDeletionDate=" + deletion_date() + "\n";
    for (move->number = first; move->number < 100000; ++move->number) {
        move->name = trash_name(move->held.name, move->number);
        std::string info_name = move->name + ".trashinfo";
        FileDescriptor file(::openat(move->folder->info.get(), info_name.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file) {
            if (errno == EEXIST) continue;
            return std::unexpected(os_error_text(errno));
        }
        move->info = InfoReservation(move->folder->info.get(), std::move(info_name), std::move(file));
        if (!write_all(move->info.file(), info_text)) return std::unexpected(os_error_text(errno));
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
        if (moves[i]) flushed[i] = ::fsync(moves[i]->info.file()) == 0;
    });
    return flushed;
}

enum class MoveOutcome : std::uint8_t { moved, name_taken, failed };

// Flushes the .trashinfo (unless it was flushed since it was written), then moves the item into
// files/ under the reserved name. On any failure the .trashinfo is removed again.
MoveOutcome finish_move(PendingMove& move, bool flushed, std::string& reason) {
    if (!flushed && ::fsync(move.info.file()) != 0) {
        reason = os_error_text(errno);
        move.info.release();
        return MoveOutcome::failed;
    }
    // RENAME_NOREPLACE: a file left in files/ without its info is never overwritten. A file
    // system without it (EINVAL) gets the plain move: the info file has reserved the name.
    int moved = ::renameat2(move.held.folder.get(), move.held.name.c_str(), move.folder->files.get(), move.name.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && errno == EINVAL)
        moved = ::renameat(move.held.folder.get(), move.held.name.c_str(), move.folder->files.get(), move.name.c_str());
    if (moved == 0) {
        move.info.keep();
        return MoveOutcome::moved;
    }
    const int error = errno;
    move.info.release();
    if (error == EEXIST) return MoveOutcome::name_taken;
    reason = os_error_text(error);
    return MoveOutcome::failed;
}

TrashEntry entry_of(const PendingMove& move) {
    const TrashFolder& folder = *move.folder;
    return TrashEntry{folder.path,           move.name,
                      folder.top,            folder.folder_identity,
                      folder.files_identity, folder.info_identity,
                      identity_of(move.held.status), identity_of(move.held_folder)};
}

// One item's step with what it may throw (memory running out) made that item's failure: the
// other items of a batch, some perhaps moved already, go on and are answered. A .trashinfo
// written on the way is removed again as its reservation unwinds.
template <class Step>
auto item_step(Step step) -> decltype(step()) {
    try {
        return step();
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

// One item all the way, trying the next names while a name reserved in info/ is taken in files/.
std::expected<TrashEntry, std::string> trash_one(const ItemLocation& item, TrashFolders& folders, const MountPoints& mounts,
                                                 unsigned first) {
    while (first < 100000) {
        auto move = prepare_move(item, folders, mounts, first);
        if (!move) return std::unexpected(move.error());
        std::string reason;
        switch (finish_move(*move, false, reason)) {
            case MoveOutcome::moved: return entry_of(*move);
            case MoveOutcome::failed: return std::unexpected(reason);
            case MoveOutcome::name_taken: first = move->number + 1; break;
        }
    }
    return std::unexpected(std::string("no free name in the trash"));
}

// The item moved, when its .trashinfo is written and flushed already; trash_one's way when the
// reserved name turns out taken in files/.
std::expected<TrashEntry, std::string> finish_prepared(PendingMove& move, bool flushed, const ItemLocation& item,
                                                       TrashFolders& folders, const MountPoints& mounts) {
    std::string reason;
    switch (finish_move(move, flushed, reason)) {
        case MoveOutcome::moved: return entry_of(move);
        case MoveOutcome::failed: return std::unexpected(reason);
        case MoveOutcome::name_taken: break;
    }
    return trash_one(item, folders, mounts, move.number + 1);
}

std::expected<TrashEntry, std::string> with_shown_path(std::expected<TrashEntry, std::string> result, const ItemLocation& item) {
    if (!result) return std::unexpected(failure(lossy_utf8(item.path), result.error()));
    return result;
}

// How many items a batch prepares before it moves them: each holds two descriptors meanwhile.
constexpr std::size_t batch_chunk = 128;

}  // namespace

std::expected<TrashEntry, std::string> trash(const ItemLocation& item) {
    TrashFolders folders;
    const MountPoints mounts = MountPoints::read();
    return with_shown_path(item_step([&] { return trash_one(item, folders, mounts, 1); }), item);
}

std::vector<std::expected<TrashEntry, std::string>> trash_all(std::span<const ItemLocation> items) {
    std::vector<std::expected<TrashEntry, std::string>> results;
    results.reserve(items.size());
    TrashFolders folders;
    const MountPoints mounts = MountPoints::read();
    for (std::size_t begin = 0; begin < items.size(); begin += batch_chunk) {
        const auto chunk = items.subspan(begin, std::min(batch_chunk, items.size() - begin));
        // Every .trashinfo of the chunk written first, then flushed together; one whose flush
        // failed is flushed again before its move, which then fails with the reason.
        std::vector<std::expected<PendingMove, std::string>> moves;
        moves.reserve(chunk.size());
        for (const ItemLocation& item : chunk)
            moves.push_back(item_step([&] { return prepare_move(item, folders, mounts, 1); }));
        const std::vector<char> flushed = flush_all(moves);
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            auto& move = moves[i];
            results.push_back(with_shown_path(
                move ? item_step([&] { return finish_prepared(*move, flushed[i] != 0, chunk[i], folders, mounts); })
                     : std::unexpected(move.error()),
                chunk[i]));
            move = std::unexpected(std::string());  // its descriptors closed as soon as it is done
        }
    }
    return results;
}

}  // namespace corvane::desktop::linux_platform

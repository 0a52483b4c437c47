// The directory step on Linux: the directory is opened relative to its nearest ancestor still
// open (so no path is resolved from the root again, and depth has no limit) without following a
// link on the way, checked to be the folder its parent's listing read, listed with getdents64,
// then fstatat relative to its descriptor for each entry whose metadata is needed.
#include "core/walk/dir_reader.hpp"
#include "core/walk/dir_reader_linux.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/platform/file_descriptor_linux.hpp"

namespace corvane::detail {

struct OpenDirectory {
    FileDescriptor fd;
};

void CloseDirectory::operator()(OpenDirectory* directory) const noexcept { delete directory; }

namespace {

struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

NodeKind kind_of(mode_t mode) {
    if (S_ISLNK(mode)) return NodeKind::symlink;
    if (S_ISDIR(mode)) return NodeKind::directory;
    if (S_ISREG(mode)) return NodeKind::file;
    return NodeKind::other;  // devices, FIFOs, sockets
}

Metadata metadata_of(const struct stat& st, const ReadOptions& options) {
    Metadata m;
    m.kind = kind_of(st.st_mode);
    m.logical_bytes = m.kind == NodeKind::file ? static_cast<std::uint64_t>(st.st_size) : 0;
    // st_blocks counts 512-byte units whatever the file system's block size.
    m.has_allocated = options.compute_allocated && m.kind != NodeKind::symlink;
    m.allocated_bytes = m.has_allocated ? static_cast<std::uint64_t>(st.st_blocks) * 512 : 0;
    m.device = st.st_dev;
    m.inode = st.st_ino;
    m.links = static_cast<std::uint32_t>(std::min<nlink_t>(st.st_nlink, UINT32_MAX));
    return m;
}

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A link that is not followed is recorded by its kind alone (no size, no allocation, never
// entered), which the listing already tells: its metadata would not be used.
bool needs_metadata(unsigned char type, const ReadOptions& options) {
    return type != DT_LNK || options.follow_symlinks;
}

NodeKind kind_of_type(unsigned char type) {
    switch (type) {
        case DT_DIR: return NodeKind::directory;
        case DT_LNK: return NodeKind::symlink;
        case DT_REG: return NodeKind::file;
        default: return NodeKind::other;
    }
}

bool excluded(std::string_view directory, std::string_view name, const Exclusions& exclusions) {
    if (exclusions.excludes_name(name)) return true;
    if (!exclusions.has_paths()) return false;
    thread_local std::string path;
    path.assign(directory);
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return exclusions.excludes_path(path);
}

// An excluded entry: its kind from the listing (asked of the entry only when the listing does not
// tell), no size, nothing else read.
void add_excluded(int dir_fd, const char* name, unsigned char type, ListedEntry entry, Listing& out) {
    entry.skip = SkipReason::excluded;
    entry.metadata.kind = kind_of_type(type);
    entry.metadata.links = 0;
    struct stat st;
    if (type == DT_UNKNOWN && ::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) entry.metadata.kind = kind_of(st.st_mode);
    out.entries.push_back(entry);
}

void add_entry(int dir_fd, std::string_view directory, const char* name, unsigned char type, const ReadOptions& options,
               Listing& out) {
    std::size_t size = std::strlen(name);
    ListedEntry entry;
    entry.name_offset = static_cast<std::uint32_t>(out.names.size());
    entry.name_size = static_cast<std::uint16_t>(size);
    out.names.append(name, size);
    if (options.exclusions && excluded(directory, {name, size}, *options.exclusions)) {
        add_excluded(dir_fd, name, type, entry, out);
        return;
    }
    if (!needs_metadata(type, options)) {
        entry.metadata.kind = NodeKind::symlink;
        entry.metadata.links = 0;
        out.entries.push_back(entry);
        return;
    }
    struct stat st;
    if (::fstatat(dir_fd, name, &st, options.follow_symlinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        entry.status = ListedEntry::Status::metadata_error;
        entry.error = errno;
    } else {
        entry.metadata = metadata_of(st, options);
    }
    out.entries.push_back(entry);
}

void add_listing_error(int error, Listing& out) {
    ListedEntry entry;
    entry.status = ListedEntry::Status::listing_error;
    entry.error = error;
    out.entries.push_back(entry);
}

// The longest path the system resolves in one call (PATH_MAX counts the terminating NUL).
constexpr std::size_t longest_resolved = PATH_MAX - 1;

// Opens one path of a stretch below the folder `at`, the way the caller chose.
using OpenStretch = int (*)(int at, const char* path, int flags);

int open_following(int at, const char* path, int flags) { return ::openat(at, path, flags); }

// No link is followed anywhere on the path and nothing outside `at` is reached.
int open_resolved_beneath(int at, const char* path, int flags) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
    return static_cast<int>(::syscall(SYS_openat2, at, path, &how, sizeof how));
}

// Opens `relative` below the folder `base` (or the working directory) with `flags`. A path too
// long to be resolved in one call is passed through a stretch at a time, each no longer than the
// system takes and ending at a separator, from the folder the stretch before it reached; each
// such folder is held only until the next one is open.
std::expected<FileDescriptor, int> open_below(int base, std::string_view relative, int flags, OpenStretch open) {
    FileDescriptor through;
    std::string stretch;
    while (relative.size() > longest_resolved) {
        const std::size_t end = relative.rfind('/', longest_resolved);
        if (end == std::string_view::npos || end == 0) return std::unexpected(ENAMETOOLONG);
        stretch.assign(relative.substr(0, end));
        FileDescriptor next(open(through ? through.get() : base, stretch.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next) return std::unexpected(errno);
        through = std::move(next);
        relative.remove_prefix(end + 1);
    }
    stretch.assign(relative);
    FileDescriptor opened(open(through ? through.get() : base, stretch.c_str(), flags));
    if (!opened) return std::unexpected(errno);
    return opened;
}

// Opens `relative` below `base` one folder at a time, none of them through a link: where the
// kernel cannot resolve a path without following links in one call.
std::expected<FileDescriptor, int> open_each_folder(int base, std::string_view relative, int flags) {
    FileDescriptor through;
    std::string name;
    for (;;) {
        const std::size_t end = relative.find('/');
        const bool last = end == std::string_view::npos;
        name.assign(relative.substr(0, end));
        const int at = through ? through.get() : base;
        FileDescriptor next(::openat(at, name.c_str(), last ? flags : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return std::unexpected(errno);
        if (last) return next;
        through = std::move(next);
        relative.remove_prefix(end + 1);
    }
}

// Kernels before 5.6 have no openat2: once told so, each folder on the way is opened in turn.
std::atomic<bool> without_openat2{false};

// Opens a folder below an open ancestor without following a link anywhere on the way.
std::expected<FileDescriptor, int> open_beneath(int base, std::string_view relative, int flags) {
    if (!without_openat2.load(std::memory_order_relaxed)) {
        auto opened = open_below(base, relative, flags, open_resolved_beneath);
        if (opened || (opened.error() != ENOSYS && opened.error() != EPERM)) return opened;
        // EPERM: a filter of system calls may refuse the call on any kernel.
        if (opened.error() == ENOSYS) without_openat2.store(true, std::memory_order_relaxed);
    }
    return open_each_folder(base, relative, flags);
}

// Opens the folder at `place`: by its whole path without an ancestor (the root, as given), below
// the ancestor otherwise, following links on the way only when links are followed.
std::expected<FileDescriptor, int> open_place(const DirectoryPlace& place, bool follow_symlinks) {
    if (follow_symlinks || !place.base)
        return open_below(place.base ? place.base->fd.get() : AT_FDCWD, place.relative(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_symlinks ? 0 : O_NOFOLLOW), open_following);
    return open_beneath(place.base->fd.get(), place.relative(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
}

bool is_place(int fd, const DirectoryPlace& place) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && st.st_dev == place.device && st.st_ino == place.inode;
}

}  // namespace

void resolve_folder_by_folder(bool always) { without_openat2.store(always, std::memory_order_relaxed); }

std::expected<Metadata, int> read_metadata(const std::string& path, const ReadOptions& options) {
    struct stat st;
    int result = options.follow_symlinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (result != 0) return std::unexpected(errno);
    return metadata_of(st, options);
}

OpenDirectoryPtr read_directory(const DirectoryPlace& place, const ReadOptions& options, StopFlags stop, Listing& out) {
    out.clear();
    // Without following links, a directory that was swapped for a link since it was read is not
    // followed either, nor is a link put in place of a folder on the way to it.
    auto opened = open_place(place, options.follow_symlinks);
    if (!opened) {
        out.open_error = opened.error();
        return nullptr;
    }
    // A folder put at the path since the parent was listed (renamed over it, or reached through
    // a folder swapped on the way) is not the one the tree records there.
    if (!is_place(opened->get(), place)) {
        out.replaced = true;
        return nullptr;
    }
    OpenDirectoryPtr dir(new OpenDirectory{std::move(*opened)});
    const int fd = dir->fd.get();
    alignas(LinuxDirent64) char buffer[32 * 1024];
    for (;;) {
        if (stop.raised()) {
            out.truncated = true;
            return dir;
        }
        long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n == 0) return dir;
        if (n < 0) {
            add_listing_error(errno, out);
            return dir;
        }
        for (long offset = 0; offset < n;) {
            const auto* d = reinterpret_cast<const LinuxDirent64*>(buffer + offset);
            offset += d->d_reclen;
            if (is_dot_or_dot_dot(d->d_name)) continue;
            if (!options.include_hidden && d->d_name[0] == '.') continue;
            add_entry(fd, place.path, d->d_name, d->d_type, options, out);
        }
    }
}

}  // namespace corvane::detail

// The directory step on Linux: the directory is opened relative to its nearest ancestor still
// open (so no path is resolved from the root again, and depth has no limit), listed with
// getdents64, then fstatat relative to its descriptor for each entry whose metadata is needed.
#include "core/walk/dir_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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

// Opens `relative` below the folder `base` (or the working directory) with `flags`. A path too
// long to be resolved in one call is passed through a stretch at a time, each no longer than the
// system takes and ending at a separator, from the folder the stretch before it reached; each
// such folder is held only until the next one is open.
std::expected<FileDescriptor, int> open_below(int base, std::string_view relative, int flags) {
    FileDescriptor through;
    std::string stretch;
    while (relative.size() > longest_resolved) {
        const std::size_t end = relative.rfind('/', longest_resolved);
        if (end == std::string_view::npos || end == 0) return std::unexpected(ENAMETOOLONG);
        stretch.assign(relative.substr(0, end));
        FileDescriptor next(::openat(through ? through.get() : base, stretch.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next) return std::unexpected(errno);
        through = std::move(next);
        relative.remove_prefix(end + 1);
    }
    stretch.assign(relative);
    FileDescriptor opened(::openat(through ? through.get() : base, stretch.c_str(), flags));
    if (!opened) return std::unexpected(errno);
    return opened;
}

}  // namespace

std::expected<Metadata, int> read_metadata(const std::string& path, const ReadOptions& options) {
    struct stat st;
    int result = options.follow_symlinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (result != 0) return std::unexpected(errno);
    return metadata_of(st, options);
}

OpenDirectoryPtr read_directory(const DirectoryPlace& place, const ReadOptions& options, StopFlags stop, Listing& out) {
    out.clear();
    // Without following links, a directory that was swapped for a link since it was read is not
    // followed either.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (options.follow_symlinks ? 0 : O_NOFOLLOW);
    auto opened = open_below(place.base ? place.base->fd.get() : AT_FDCWD, place.relative(), flags);
    if (!opened) {
        out.open_error = opened.error();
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

/*
 * Walks from the base folder down to the program's own folder, one name at a time, holding a
 * descriptor to each folder reached. Each step opens the next name relative to the descriptor
 * before it, and that descriptor is checked for owner and mode before the walk goes on. A folder
 * already checked is therefore never looked up again by path during the walk. The first refusal
 * ends it with one line of text.
 */
#include "backend/saved_scans/private_folder.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/file_descriptor_linux.hpp"
#include "core/platform/owner_only_folders_linux.hpp"
#include "core/platform/system_error.hpp"
#include "core/records/text.hpp"

namespace corvane::desktop {
namespace {

namespace fs = std::filesystem;

std::string shown(const fs::path& path) { return lossy_utf8(path.string()); }

// Refuses a folder that is another user's or that others may change.
std::expected<void, std::string> check_owned(int fd, const fs::path& path) {
    struct stat st {};
    // Asks the open descriptor, not the path, so the folder judged is the very one the walk
    // continues from.
    if (::fstat(fd, &st) != 0) return std::unexpected(shown(path) + ": " + os_error_text(errno));
    if (!S_ISDIR(st.st_mode)) return std::unexpected(shown(path) + " is not a folder");
    if (st.st_uid != ::geteuid())
        return std::unexpected(shown(path) + " belongs to another user: nothing is kept there");
    // Either write bit is enough to refuse: 0775 and 0777 fail, while 0755 passes.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::unexpected(shown(path) + " may be changed by other users: nothing is kept there");
    return {};
}

// The folder `name` in `parent`, never through a link; made owner-only when missing and allowed.
std::expected<FileDescriptor, std::string> open_below(const FileDescriptor& parent, const fs::path& name,
                                                      const fs::path& path, MakeMissing make) {
    // O_PATH needs no read permission on the folder itself. O_NOFOLLOW covers just the last
    // component, which is enough because `name` is a single one.
    constexpr int flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    FileDescriptor fd(::openat(parent.get(), name.c_str(), flags));
    if (!fd && errno == ENOENT && make == MakeMissing::yes) {
        // EEXIST means someone made the name since the first open. That is accepted, because the
        // second open refuses a link and the caller then checks the owner and mode.
        if (::mkdirat(parent.get(), name.c_str(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(shown(path) + ": cannot make the folder: " + os_error_text(errno));
        fd = FileDescriptor(::openat(parent.get(), name.c_str(), flags));
    }
    if (!fd) {
        // Kept at once, since building the message could change errno.
        const int code = errno;
        if (code == ELOOP || code == ENOTDIR)
            return std::unexpected(shown(path) + " is a link or not a folder: nothing is kept there");
        return std::unexpected(shown(path) + ": " + os_error_text(code));
    }
    return fd;
}

}  // namespace

std::expected<fs::path, std::string> reach_private_folder(const PrivateFolder& folder, MakeMissing make,
                                                          const FolderWarning& warn) {
    // The base is the user's own setting ($HOME, $XDG_CACHE_HOME): a link to it is theirs to make.
    FileDescriptor current(::open(folder.base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current && errno == ENOENT && make == MakeMissing::yes) {
        // $XDG_CACHE_HOME need not exist yet.
        if (auto made = make_owner_only_folders(folder.base.string()); !made) return std::unexpected(made.error());
        current = FileDescriptor(::open(folder.base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (!current) return std::unexpected(shown(folder.base) + ": " + os_error_text(errno));
    if (auto owned = check_owned(current.get(), folder.base); !owned) return std::unexpected(owned.error());
    fs::path reached = folder.base;
    for (const fs::path& name : folder.below) {
        // Refusing ".." keeps the walk from climbing out of the checked folders; a trailing slash
        // in `below` gives an empty name and is refused too.
        if (name.empty() || name == "." || name == "..")
            return std::unexpected(shown(folder.path()) + ": not a plain folder path");
        reached /= name;
        auto next = open_below(current, name, reached, make);
        if (!next) return std::unexpected(next.error());
        if (auto owned = check_owned(next->get(), reached); !owned) return std::unexpected(owned.error());
        current = std::move(*next);
    }
    // `current` is now the last folder. Its write bits were refused above, so what is left for
    // group and others is reading or entering: 0755 warns, 0700 does not.
    struct stat st {};
    if (warn && ::fstat(current.get(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        warn(shown(reached) + " may be read by other users: make it private with chmod 700");
    return reached;
}

}  // namespace corvane::desktop

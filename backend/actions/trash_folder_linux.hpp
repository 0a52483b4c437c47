// The trash folders on Linux, as the freedesktop.org trash specification has them: the home trash
// ($XDG_DATA_HOME/Trash) for items on its file system, else the trash at the top of the item's
// mount ($top/.Trash/$uid when root made $top/.Trash, else $top/.Trash-$uid). A trash folder and
// its files/ and info/ are used only when they are this user's, not links, and open to nobody
// else: what goes to the trash must stay as private as it was, and nobody else may swap what an
// Undo puts back.
#pragma once

#include <sys/stat.h>

#include <deque>
#include <expected>
#include <string>
#include <utility>

#include "backend/actions/platform.hpp"
#include "core/platform/file_descriptor_linux.hpp"

namespace corvane::desktop::linux_platform {

// A trash folder: its files/ and info/ folders, open, what its .trashinfo paths are relative to
// (empty for the home trash, whose paths are absolute), its path, and the identities of the three.
struct TrashFolder {
    FileDescriptor files;
    FileDescriptor info;
    std::string top;
    std::string path;
    FileIdentity folder_identity;
    FileIdentity files_identity;
    FileIdentity info_identity;
};

// What a trash folder may let other users do. A mount's trash: nothing (removable media come with
// folders prepared elsewhere). The home trash: read, as the user's home may, but never write, so
// nobody else can put in or take out what comes back.
enum class OthersMay : bool { nothing, read };

// Nothing when the folder (status as fstat gives it) is this user's and allows others no more
// than `others`; otherwise why not, naming it as `shown`.
std::expected<void, std::string> check_private_folder(const struct stat& status, const std::string& shown,
                                                      OthersMay others = OthersMay::nothing);

// The trash folders a batch has opened, by the device they serve: items of one file system share one.
class TrashFolders {
public:
    // The trash for an item on `device` whose folder is `folder_path` (on that device too): the
    // home trash when it is on that device (its missing folders created, 0700), else the trash at
    // the top of the mount the folder lies on. The home trash is neither made nor needed then.
    std::expected<const TrashFolder*, std::string> for_item(const std::string& folder_path, dev_t device);

private:
    std::deque<std::pair<dev_t, TrashFolder>> folders_;
};

}  // namespace corvane::desktop::linux_platform

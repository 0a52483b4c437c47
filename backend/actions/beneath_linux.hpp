// Reaching an item of a scan from the scan's root without following any link: each folder on the
// way is opened from the one above it, and a link among them stops the way. What is held then is
// the item's folder, open, and the item's name in it: whatever is swapped on disk meanwhile, an
// action through these concerns that very entry, below the root.
#pragma once

#include <sys/stat.h>

#include <expected>
#include <string>

#include "backend/actions/platform.hpp"
#include "core/platform/file_descriptor_linux.hpp"

namespace corvane::desktop::linux_platform {

struct HeldEntry {
    FileDescriptor folder;  // the item's folder, opened as a path (O_PATH)
    std::string name;       // the item's name in it
    struct stat status {};  // the item itself, not what a link names
};

// A file's identity as the system gives it.
inline FileIdentity identity_of(const struct stat& status) {
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The scan's root, open as a path (O_PATH): reached from "/" one folder at a time, none of them a
// link (the root is made canonical before a scan starts, so its path holds none), and, when the
// item carries the root's identity from the scan, that very folder. Otherwise the reason, as
// text: a root swapped for a link or for another folder since the scan is never acted in.
std::expected<FileDescriptor, std::string> open_root(const ItemLocation& item);

// Holds the item's folder. Fails with the reason, as text, when the root fails open_root, the path
// does not lie below the root, a folder on the way is a link or is gone, or the item is gone. The root itself has no folder
// held for it: it is refused too (the callers treat it apart).
std::expected<HeldEntry, std::string> hold_beneath(const ItemLocation& item);

}  // namespace corvane::desktop::linux_platform

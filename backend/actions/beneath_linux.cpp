/*
 * Walks from "/" down to a scan's root, and on to the folder of one item, opening each folder by
 * name from the one above it. hold_beneath first splits the item's path below the root, then has
 * open_root reach and identify the root, and continues from that descriptor to the item's parent.
 * The item itself is not opened, only its status is read, so a link can be held as an item but
 * cannot be passed through on the way.
 */
#include "backend/actions/beneath_linux.hpp"

#include <fcntl.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "core/platform/platform_path.hpp"
#include "core/platform/system_error.hpp"
#include "core/records/text.hpp"

namespace corvane::desktop::linux_platform {
namespace {

// The path's components, in order, empty ones left out.
std::vector<std::string_view> components_of(std::string_view rest) {
    // The parts are views into the caller's text, which must outlive them. "/a//b/" gives "a" and
    // "b".
    std::vector<std::string_view> parts;
    while (!rest.empty()) {
        const std::size_t end = rest.find('/');
        const std::string_view part = rest.substr(0, end);
        if (!part.empty()) parts.push_back(part);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return parts;
}

// The path's components below the root; none when the path is the root or not below it.
std::vector<std::string_view> components_below(std::string_view root, std::string_view path) {
    // The check must come before the cut, which relies on the path starting with the root:
    // "/data/a/b.txt" below "/data" leaves "/a/b.txt", so "a" and "b.txt".
    if (!path_within(path, root)) return {};
    return components_of(path.substr(root.size()));
}

}  // namespace

std::expected<FileDescriptor, std::string> open_root(const ItemLocation& item) {
    const std::string shown = "the scanned root " + lossy_utf8(item.root);
    if (!item.root.starts_with('/')) return std::unexpected(shown + " is not an absolute path");
    FileDescriptor folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return std::unexpected(shown + ": " + os_error_text(errno));
    for (std::string_view part : components_of(item.root)) {
        if (part == "." || part == "..") return std::unexpected(shown + " is not a canonical path");
        const std::string name(part);
        FileDescriptor next(::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            // Kept at once, because building the message may change errno.
            const int error = errno;
            if (error == ENOTDIR || error == ELOOP)
                return std::unexpected(shown + ": " + lossy_utf8(name) + " on its way is a link or no longer a folder");
            return std::unexpected(shown + ": " + os_error_text(error));
        }
        folder = std::move(next);
    }
    if (item.root_identity) {
        struct stat status {};
        // Asks the open descriptor, not the path, so the folder compared is the very one the
        // caller will act in.
        if (::fstat(folder.get(), &status) != 0) return std::unexpected(shown + ": " + os_error_text(errno));
        if (identity_of(status) != *item.root_identity)
            return std::unexpected(shown + " is no longer the folder that was scanned");
    }
    return folder;
}

std::expected<HeldEntry, std::string> hold_beneath(const ItemLocation& item) {
    const std::vector<std::string_view> parts = components_below(item.root, item.path);
    if (parts.empty()) return std::unexpected(std::string("it is not below the scanned root"));
    // O_NOFOLLOW does not stop "..", which would climb out of the root.
    for (std::string_view part : parts)
        if (part == "." || part == "..") return std::unexpected(std::string("it is not below the scanned root"));

    HeldEntry held;
    auto root = open_root(item);
    if (!root) return std::unexpected(root.error());
    held.folder = std::move(*root);
    // Every folder on the way is opened from the one above it and must not be a link: with
    // O_NOFOLLOW a link is opened as itself, which O_DIRECTORY then refuses.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string part(parts[i]);
        FileDescriptor next(::openat(held.folder.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            const int error = errno;
            if (error == ENOTDIR || error == ELOOP)
                return std::unexpected("the folder " + lossy_utf8(part) + " on its way is no longer a folder");
            return std::unexpected(os_error_text(error));
        }
        held.folder = std::move(next);
    }
    held.name = std::string(parts.back());
    if (::fstatat(held.folder.get(), held.name.c_str(), &held.status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(os_error_text(errno));
    return held;
}

}  // namespace corvane::desktop::linux_platform

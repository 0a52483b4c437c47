// What the item actions and the volume list need from the system: the opener, the trash and the
// volume lister. One implementation per system, chosen by the build (platform_linux.cpp).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/tree/tree.hpp"

namespace corvane::desktop {

struct VolumeInfo {
    std::string name;         // the label as text; empty when the volume has none
    std::string mount_point;  // raw path bytes
    std::string file_system;
    std::uint64_t total_bytes = 0;
    std::uint64_t available_bytes = 0;
    bool is_removable = false;
    friend bool operator==(const VolumeInfo&, const VolumeInfo&) = default;
};

// An item of a scan: its path (raw bytes) and the scan's root, which the path lies below. The
// platform reaches the item from the root, so that a folder on the way swapped for a link can
// never lead it elsewhere, and, when the scan recorded the root's identity, acts only while the
// root is still that folder.
struct ItemLocation {
    std::string root;
    std::string path;
    std::optional<FileIdentity> root_identity{};
};

// Where the trash put an item, enough to put it back: the trash folder (its files/ and info/
// hold the item and its .trashinfo under `name`) and what the .trashinfo's path is relative to
// (empty for an absolute one). Empty on a system whose trash this program cannot restore from.
// The identities (device, inode) are what the move found, compared again before anything is put
// back: the trash folder, its files/ and info/, the entry moved and the folder it left. Zero where
// the platform keeps none.
struct TrashEntry {
    std::string folder;
    std::string name;
    std::string top;
    FileIdentity folder_identity{};
    FileIdentity files_identity{};
    FileIdentity info_identity{};
    FileIdentity item_identity{};
    FileIdentity original_folder_identity{};
};

// An item this program moved to the trash: where it was (below its scan's root) and where it went.
struct TrashedItem {
    ItemLocation original;
    TrashEntry entry;
};

class Platform {
public:
    virtual ~Platform() = default;
    // Shows the item selected in its folder in the file manager. Errors are readable texts.
    virtual std::expected<void, std::string> reveal(const ItemLocation& item) = 0;
    // Opens the item with its default application; a folder in the file manager.
    virtual std::expected<void, std::string> open(const ItemLocation& item) = 0;
    // Moves the file, or the folder with everything below it, to the trash; never deletes.
    virtual std::expected<TrashEntry, std::string> trash(const ItemLocation& item) = 0;
    // Several items, one result each in order, as trash() gives it; a platform may move them
    // faster together.
    virtual std::vector<std::expected<TrashEntry, std::string>> trash_all(std::span<const ItemLocation> items) {
        std::vector<std::expected<TrashEntry, std::string>> results;
        results.reserve(items.size());
        for (const ItemLocation& item : items) results.push_back(trash(item));
        return results;
    }
    // Moves a trashed item back to its original place when that place is free, never replacing
    // anything, and answers that path; else the reason, nothing moved.
    virtual std::expected<std::string, std::string> restore(const TrashedItem& item) = 0;
    // Several items, one result each in order, as restore() gives it.
    virtual std::vector<std::expected<std::string, std::string>> restore_all(std::span<const TrashedItem> items) {
        std::vector<std::expected<std::string, std::string>> results;
        results.reserve(items.size());
        for (const TrashedItem& item : items) results.push_back(restore(item));
        return results;
    }
    // Fixed and removable volumes, one entry per mount point, with fresh space figures.
    virtual std::vector<VolumeInfo> list_volumes() = 0;
};

std::shared_ptr<Platform> make_platform();

}  // namespace corvane::desktop

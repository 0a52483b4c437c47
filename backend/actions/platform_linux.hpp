// The Linux platform behind Platform: its parts, each in its own *_linux.cpp file, and the
// platform assembled from them (platform_linux.cpp).
#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "backend/actions/platform.hpp"

namespace corvane::desktop::linux_platform {

std::expected<TrashEntry, std::string> trash(const ItemLocation& item);
// Several items, one result each in order, as trash() gives it; their .trashinfo files reach the
// disk together rather than one wait each.
std::vector<std::expected<TrashEntry, std::string>> trash_all(std::span<const ItemLocation> items);
std::expected<std::string, std::string> restore(const TrashedItem& item);
// Several items, one result each in order, as restore() gives it.
std::vector<std::expected<std::string, std::string>> restore_all(std::span<const TrashedItem> items);
std::expected<void, std::string> reveal(const ItemLocation& item);
std::expected<void, std::string> open(const ItemLocation& item);

// Where the volume lister reads the system's mount table and block devices.
struct VolumeSources {
    std::string mountinfo = "/proc/self/mountinfo";
    std::string sys_dev_block = "/sys/dev/block";
};
std::vector<VolumeInfo> list_volumes(const VolumeSources& sources);

// The Linux platform reading its volumes from other places (fixture files in tests).
std::shared_ptr<Platform> make_platform(VolumeSources sources);

}  // namespace corvane::desktop::linux_platform

/*
 * Turns calls on a Platform into calls to the linux_platform functions, so callers need no Linux
 * names. The two make_platform functions differ only in where volumes are read from. Those sources
 * are the object's one piece of state, fixed at construction and used by list_volumes alone.
 */
#include "backend/actions/platform_linux.hpp"
#include "backend/actions/platform.hpp"

namespace corvane::desktop {
namespace {

class LinuxPlatform final : public Platform {
public:
    explicit LinuxPlatform(linux_platform::VolumeSources sources) : volume_sources_(std::move(sources)) {}
    std::expected<void, std::string> reveal(const ItemLocation& item) override { return linux_platform::reveal(item); }
    std::expected<void, std::string> open(const ItemLocation& item) override { return linux_platform::open(item); }
    std::expected<TrashEntry, std::string> trash(const ItemLocation& item) override { return linux_platform::trash(item); }
    // The whole batch goes down in one call, because trash_all shares the disk waits that separate
    // trash calls would each pay for.
    std::vector<std::expected<TrashEntry, std::string>> trash_all(std::span<const ItemLocation> items) override {
        return linux_platform::trash_all(items);
    }
    std::expected<std::string, std::string> restore(const TrashedItem& item) override { return linux_platform::restore(item); }
    std::vector<std::expected<std::string, std::string>> restore_all(std::span<const TrashedItem> items) override {
        return linux_platform::restore_all(items);
    }
    std::vector<VolumeInfo> list_volumes() override { return linux_platform::list_volumes(volume_sources_); }

private:
    linux_platform::VolumeSources volume_sources_;
};

}  // namespace

// Default sources mean the running system's /proc/self/mountinfo and /sys/dev/block.
std::shared_ptr<Platform> make_platform() { return std::make_shared<LinuxPlatform>(linux_platform::VolumeSources{}); }

std::shared_ptr<Platform> linux_platform::make_platform(VolumeSources sources) {
    return std::make_shared<LinuxPlatform>(std::move(sources));
}

}  // namespace corvane::desktop

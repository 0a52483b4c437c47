#include "desktop/shell/bridge/permissions.hpp"

#include <algorithm>
#include <array>

namespace corvane::shell {
namespace {

// Exactly what the page calls: its settings go through load, get, set and save alone.
constexpr std::array<std::string_view, 7> kGranted{
    "pick_folder", "pick_scan_file", "pick_export_file", "store_load", "store_get", "store_set", "store_save",
};

}  // namespace

std::span<const std::string_view> granted_operations() { return kGranted; }

std::expected<void, std::string> check_operation(std::span<const std::string_view> granted,
                                                 std::string_view operation) {
    if (std::ranges::find(granted, operation) != granted.end()) {
        return {};
    }
    return std::unexpected("shell operation " + std::string(operation) + " is not permitted for the page");
}

}  // namespace corvane::shell

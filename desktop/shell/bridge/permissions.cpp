#include "desktop/shell/bridge/permissions.hpp"

#include <algorithm>
#include <array>

namespace corvane::shell {
namespace {

constexpr std::array<std::string_view, 14> kGranted{
    "pick_folder",  "store_load",   "store_get",    "store_set",     "store_has",
    "store_delete", "store_keys",   "store_values", "store_entries", "store_length",
    "store_clear",  "store_reset",  "store_reload", "store_save",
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

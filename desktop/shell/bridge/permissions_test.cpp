#include <gtest/gtest.h>

#include <array>

#include "desktop/shell/bridge/permissions.hpp"

namespace corvane::shell {
namespace {

TEST(Permissions, GrantsTheDialogsAndTheStoreOperationsThePageCalls) {
    for (std::string_view operation :
         {"pick_folder", "pick_scan_file", "pick_export_file", "store_load", "store_get", "store_set", "store_save"}) {
        EXPECT_TRUE(check_operation(granted_operations(), operation).has_value()) << operation;
    }
}

TEST(Permissions, RefusesEverythingElseWithAClearText) {
    // Opening a path, changing or closing the window, near misses of granted names, and the
    // store operations the page has no use for.
    for (std::string_view operation :
         {"open_path", "open_url", "window_close", "window_set_size", "window_set_position", "window_destroy",
          "window_minimize", "exit", "store", "Store_get", "pick_folder ", "", "list_volumes", "store_has",
          "store_delete", "store_keys", "store_values", "store_entries", "store_length", "store_clear",
          "store_reset", "store_reload"}) {
        auto checked = check_operation(granted_operations(), operation);
        ASSERT_FALSE(checked.has_value()) << operation;
        EXPECT_EQ(checked.error(), "shell operation " + std::string(operation) + " is not permitted for the page");
    }
}

}  // namespace
}  // namespace corvane::shell

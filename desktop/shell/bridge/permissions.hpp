// The shell's own operations that the page may call, besides the backend's commands. Everything
// not listed is refused: the page cannot open a file path, nor move, resize or close the window.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace corvane::shell {

// The operations granted to the page: the folder picker, the scan file dialogs, and loading,
// reading, changing and saving a settings store.
std::span<const std::string_view> granted_operations();

// Nothing when `operation` is in `granted`, else the text the page's call is rejected with.
std::expected<void, std::string> check_operation(std::span<const std::string_view> granted,
                                                 std::string_view operation);

}  // namespace corvane::shell

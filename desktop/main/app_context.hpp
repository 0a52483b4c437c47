// The application's fixed configuration: its identity, the one window, the embedded page and
// what the page may call of the shell.
#pragma once

#include <expected>
#include <string>

#include "desktop/shell/app_config.hpp"

namespace corvane::app {

inline constexpr const char* kProductName = "Corvane";
inline constexpr const char* kVersion = "0.1.0-nightly.20260617.59";
inline constexpr const char* kIdentifier = "dev.corvane.Corvane";

// Builds the configuration; throws when the embedded page lacks its entry document.
shell::AppConfig assemble_app_config();

// Runs assemble_app_config on a thread of its own with an 8 MiB stack and waits for it. An
// exception on that thread comes back as its text. When the thread cannot be created, the
// program stops at once.
std::expected<shell::AppConfig, std::string> assemble_on_own_thread();

}  // namespace corvane::app

// Scans read from a scan file. A scan read from a file runs like a walk (a registered entry, a
// worker, the same events and cancel) but remembers its file: its items describe another
// machine's files, or this one's as they were, so the item actions refuse them
// (imported_scan_reason).
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "backend/errors/app_error.hpp"
#include "backend/registry/app_state.hpp"
#include "backend/registry/channel_events.hpp"

namespace corvane::desktop {

// Answers the new scan id, or invalidPath when the file cannot be opened / internal. A file that
// turns out to be bad fails the scan with the reader's one line as its error message.
std::expected<std::string, AppError> open_scan_file(AppState& state, std::string_view path,
                                                    std::unique_ptr<ChannelEvents> stream);

}  // namespace corvane::desktop

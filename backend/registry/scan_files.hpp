// Scans read from a scan file, and scans written to one. A scan read from a file runs like a
// walk (a registered entry, a detached worker, the same events and cancel) but remembers its
// file: its items describe another machine's files, or this one's as they were, so the item
// actions refuse them.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "backend/errors/app_error.hpp"
#include "backend/registry/app_state.hpp"
#include "backend/registry/event_stream.hpp"

namespace corvane::desktop {

// Answers the new scan id, or invalidPath when the file cannot be opened / internal. A file that
// turns out to be bad fails the scan with the reader's one line as its error message.
std::expected<std::string, AppError> open_scan_file(AppState& state, std::string_view path,
                                                    std::unique_ptr<EventStream> stream);

// Writes the scan's tree to `path` through a temporary file beside it, renamed into place when
// complete: the target is either left as it was or replaced whole. Answers "null", or io /
// scanNotFound / scanNotReady / internal.
std::expected<std::string, AppError> export_scan(AppState& state, std::string_view scan_id, std::string_view path);

// The reason every item action and a folder refresh give for a scan read from a file.
inline constexpr std::string_view imported_scan_reason =
    "this scan was read from a scan file: its items may not be this computer's files";

}  // namespace corvane::desktop

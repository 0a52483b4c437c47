// Writing a finished scan to a scan file.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "backend/errors/app_error.hpp"
#include "backend/registry/app_state.hpp"

namespace corvane::desktop {

// Writes the scan's tree to `path` through a temporary file beside it, renamed into place when
// complete: the target is either left as it was or replaced whole. Answers "null", or io /
// scanNotFound / scanNotReady / internal.
std::expected<std::string, AppError> export_scan(AppState& state, std::string_view scan_id, std::string_view path);

}  // namespace corvane::desktop

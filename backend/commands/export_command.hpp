// Writing a finished scan to a scan file.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "backend/errors/app_error.hpp"
#include "backend/registry/app_state.hpp"
#include "core/scan_files/byte_output.hpp"

namespace corvane::desktop {

// Writes the scan's tree to `path` through a temporary file beside it, renamed into place when
// complete: the target is either left as it was or replaced whole. Answers "null", or io /
// scanNotFound / scanNotReady / internal.
std::expected<std::string, AppError> export_scan(AppState& state, std::string_view scan_id, std::string_view path);

// Writes the scan's tree to `out`, outside the registry lock, however long the writing takes;
// answers whether `out` took every byte (scanNotFound / scanNotReady / internal otherwise).
std::expected<bool, AppError> write_scan(AppState& state, std::string_view scan_id, ByteSink& out);

}  // namespace corvane::desktop

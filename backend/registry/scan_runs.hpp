// The life of one scan: start_scan registers a running entry and starts its worker
// (scan_worker.hpp), which walks the folder; then its status, cancel and release.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/records.hpp"
#include "core/tree/tree.hpp"
#include "backend/errors/app_error.hpp"
#include "backend/registry/app_state.hpp"
#include "backend/registry/channel_events.hpp"

namespace corvane::desktop {

// Null when every exclusion pattern is valid; otherwise invalidPath naming the first bad one
// ("Pattern 2 \"[a\" is not a valid pattern: a \"[\" is never closed").
std::expected<std::string, AppError> exclusions_answer(const std::vector<std::string>& patterns);
// Answers the new scan id, or invalidPath / internal (a bad exclusion refused before anything starts). On an error nothing is registered and the
// stream is released without having posted anything.
std::expected<std::string, AppError> start_scan(AppState& state, std::string_view root, const ScanOptions& options,
                                                std::unique_ptr<ChannelEvents> stream);
// Sets the scan's cancel flag and answers its current ScanStatus as JSON text.
std::expected<std::string, AppError> cancel_scan(AppState& state, std::string_view scan_id);
// Removes the entry (cancelling a running walk first) and answers null. The tree is freed by
// its last holder: a command that already holds it finishes normally.
std::expected<std::string, AppError> release_scan(AppState& state, std::string_view scan_id);
// The scan's ScanStatus as JSON text.
std::expected<std::string, AppError> scan_status(AppState& state, std::string_view scan_id);

}  // namespace corvane::desktop

// The life of one scan: start_scan registers a running entry and starts a detached worker, which
// walks without the registry lock, stores the outcome under it, then posts the final event.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

#include "core/records/records.hpp"
#include "core/tree/tree.hpp"
#include "backend/errors/app_error.hpp"
#include "backend/registry/app_state.hpp"
#include "backend/registry/event_stream.hpp"

namespace corvane::desktop {

// A new scan id with a running entry registered under it (internal when the lock is poisoned or
// no random id can be had). `source_file` is set for a scan read from a file rather than walked.
struct RegisteredScan {
    std::string scan_id;
    std::shared_ptr<CancelFlag> cancel_flag;
};
std::expected<RegisteredScan, AppError> register_scan(AppState& state, const ScanOptions& options,
                                                      std::optional<std::string> source_file = std::nullopt);
// Runs `work` on a detached worker. When no thread can be made the registered entry is marked
// failed and the answer is internal.
std::expected<void, AppError> launch_worker(AppState& state, const std::string& scan_id,
                                            std::move_only_function<void()> work);

// Answers the new scan id, or invalidPath / internal. On an error nothing is registered and the
// stream is released without having posted anything.
std::expected<std::string, AppError> start_scan(AppState& state, std::string_view root, const ScanOptions& options,
                                                std::unique_ptr<EventStream> stream);
// The worker's last step under the lock: stores the walk's outcome in the scan's entry (complete
// or cancelled with its tree, or failed with the error's text). A poisoned lock or a vanished
// entry discards the outcome.
void record_outcome(ScanRegistry& registry, const std::string& scan_id, std::expected<ScanTree, EngineError>& outcome);
// The same for a scan whose failure is already a line of text (a scan file that was refused).
void record_outcome(ScanRegistry& registry, const std::string& scan_id, std::expected<ScanTree, std::string>& outcome);
// Marks a scan that is still running failed with `message`; an outcome stored already stays.
void record_failure(ScanRegistry& registry, const std::string& scan_id, const std::string& message);
// Sets the scan's cancel flag and answers its current ScanStatus as JSON text.
std::expected<std::string, AppError> cancel_scan(AppState& state, std::string_view scan_id);
// Removes the entry (cancelling a running walk first) and answers null. The tree is freed by
// its last holder: a command that already holds it finishes normally.
std::expected<std::string, AppError> release_scan(AppState& state, std::string_view scan_id);
// The scan's ScanStatus as JSON text.
std::expected<std::string, AppError> scan_status(AppState& state, std::string_view scan_id);

}  // namespace corvane::desktop

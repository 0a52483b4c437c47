// The worker of one scan, whatever it runs (a walk, a refresh, a scan file being read): a
// running entry registered under a new id, a detached thread that does the work without the
// registry lock, stores the outcome under it, and only then posts the final event.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/records.hpp"
#include "core/tree/tree.hpp"
#include "backend/errors/app_error.hpp"
#include "backend/registry/app_state.hpp"
#include "backend/registry/channel_events.hpp"

namespace corvane::desktop {

// A new scan id with a running entry registered under it (internal when the lock is poisoned or
// no random id can be had). `source_file` is set for a scan read from a file rather than walked.
struct RegisteredScan {
    std::string scan_id;
    std::shared_ptr<CancelFlag> cancel_flag;
};
std::expected<RegisteredScan, AppError> register_scan(AppState& state, const ScanOptions& options,
                                                      std::optional<std::string> source_file = std::nullopt);

// What every worker holds: the registry it stores its outcome in, its scan, and its events.
struct ScanWorker {
    std::shared_ptr<ScanRegistry> registry;
    std::string scan_id;
    std::shared_ptr<CancelFlag> cancel_flag;
    std::unique_ptr<ChannelEvents> events;
};

// Runs `work` on a detached thread for the registered scan and answers its id. Nothing thrown
// leaves the thread: an exception marks the scan failed with "{activity} stopped on an internal
// error" (the page notices through its status) and no final event is sent. When no thread can be
// made the entry is marked failed and the answer is internal.
std::expected<std::string, AppError> launch_worker(AppState& state, RegisteredScan registered,
                                                   std::unique_ptr<ChannelEvents> events, std::string_view activity,
                                                   std::move_only_function<void(ScanWorker&)> work);

// The worker's last step under the lock: stores the walk's outcome in the scan's entry (complete
// or cancelled with its tree, or failed with the error's text). A poisoned lock or a vanished
// entry discards the outcome.
void record_outcome(ScanRegistry& registry, const std::string& scan_id, std::expected<ScanTree, EngineError>& outcome);
// The same for a scan whose failure is already a line of text (a scan file that was refused).
void record_outcome(ScanRegistry& registry, const std::string& scan_id, std::expected<ScanTree, std::string>& outcome);
// Keeps `snapshot` as the running scan's latest (the queries answer from it until the outcome is
// stored); a scan no longer running or released, or a poisoned lock, drops it.
void record_snapshot(ScanRegistry& registry, const std::string& scan_id, std::shared_ptr<const ScanTree> snapshot);
// Marks a scan that is still running failed with `message`; an outcome stored already stays.
void record_failure(ScanRegistry& registry, const std::string& scan_id, const std::string& message);

}  // namespace corvane::desktop

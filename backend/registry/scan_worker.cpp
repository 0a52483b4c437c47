#include "backend/registry/scan_worker.hpp"

#include <system_error>
#include <thread>

#include "backend/registry/scan_id.hpp"

namespace corvane::desktop {
namespace {

std::string failure_text(const EngineError& error) { return error.text(); }
const std::string& failure_text(const std::string& message) { return message; }

// Stores a finished walk's tree (or its failure) in the scan's entry; a released entry is gone
// and the outcome is dropped with it.
template <class Error>
void store_outcome(ScanRegistry& registry, const std::string& scan_id, std::expected<ScanTree, Error>& outcome) {
    std::shared_ptr<const ScanTree> snapshot;  // the last one, freed after the lock is let go
    auto guard = registry.lock();
    if (!guard) return;  // poisoned: the outcome is discarded and the entry stays running
    const auto found = (*guard)->find(scan_id);
    if (found == (*guard)->end()) return;
    ScanEntry& entry = found->second;
    snapshot = std::move(entry.snapshot);
    entry.snapshot_extensions.reset();
    if (outcome) {
        entry.status = outcome->cancelled() ? ScanPhase::cancelled : ScanPhase::complete;
        entry.tree = std::make_shared<const ScanTree>(std::move(*outcome));
    } else {
        entry.status = ScanPhase::failed;
        entry.error_message = failure_text(outcome.error());
    }
}

// The thread's entry: nothing thrown may leave it, or the whole program would end.
void run_guarded(ScanWorker& worker, const std::string& activity,
                 std::move_only_function<void(ScanWorker&)>& work) noexcept {
    try {
        try {
            work(worker);
        } catch (const std::exception& error) {
            record_failure(*worker.registry, worker.scan_id, activity + " stopped on an internal error: " + error.what());
        } catch (...) {
            record_failure(*worker.registry, worker.scan_id, activity + " stopped on an internal error");
        }
    } catch (...) {
        // Even the failure could not be recorded (no memory left): the entry stays running.
    }
}

}  // namespace

std::expected<RegisteredScan, AppError> register_scan(AppState& state, const ScanOptions& options,
                                                      std::optional<std::string> source_file) {
    auto scan_id = new_scan_id();
    if (!scan_id) return std::unexpected(AppError{AppError::Kind::internal, "no random scan id: " + scan_id.error()});
    auto cancel_flag = std::make_shared<CancelFlag>(false);
    auto guard = lock_registry(*state.scans);
    if (!guard) return std::unexpected(guard.error());
    ScanEntry entry;
    entry.scan_id = *scan_id;
    entry.cancel_flag = cancel_flag;
    entry.options = options;
    entry.source_file = std::move(source_file);
    (**guard).insert_or_assign(*scan_id, std::move(entry));
    return RegisteredScan{std::move(*scan_id), std::move(cancel_flag)};
}

std::expected<std::string, AppError> launch_worker(AppState& state, RegisteredScan registered,
                                                   std::unique_ptr<ChannelEvents> events, std::string_view activity,
                                                   std::move_only_function<void(ScanWorker&)> work) {
    ScanWorker worker{state.scans, registered.scan_id, std::move(registered.cancel_flag), std::move(events)};
    try {
        std::thread([worker = std::move(worker), activity = std::string(activity), work = std::move(work)]() mutable {
            run_guarded(worker, activity, work);
        }).detach();
    } catch (const std::system_error& error) {
        // The entry is registered already: record why it will never run.
        const std::string message = std::string("failed to start the scan worker: ") + error.what();
        record_failure(*state.scans, registered.scan_id, message);
        return std::unexpected(AppError{AppError::Kind::internal, message});
    }
    return std::move(registered.scan_id);
}

void record_outcome(ScanRegistry& registry, const std::string& scan_id, std::expected<ScanTree, EngineError>& outcome) {
    store_outcome(registry, scan_id, outcome);
}

void record_outcome(ScanRegistry& registry, const std::string& scan_id, std::expected<ScanTree, std::string>& outcome) {
    store_outcome(registry, scan_id, outcome);
}

void record_snapshot(ScanRegistry& registry, const std::string& scan_id, std::shared_ptr<const ScanTree> snapshot) {
    // The snapshot replaced is freed when this returns, after the lock is let go.
    auto guard = registry.lock();
    if (!guard) return;
    const auto found = (*guard)->find(scan_id);
    if (found == (*guard)->end() || found->second.status != ScanPhase::running) return;
    std::swap(found->second.snapshot, snapshot);
}

void record_failure(ScanRegistry& registry, const std::string& scan_id, const std::string& message) {
    std::shared_ptr<const ScanTree> snapshot;  // freed after the lock is let go
    auto guard = registry.lock();
    if (!guard) return;
    const auto found = (*guard)->find(scan_id);
    // An outcome stored already stays: a status changes once.
    if (found == (*guard)->end() || found->second.status != ScanPhase::running) return;
    ScanEntry& entry = found->second;
    // A failed walk has no tree: its last snapshot goes with the walk, so the queries answer
    // scanNotReady as they do for any failed scan.
    snapshot = std::move(entry.snapshot);
    entry.snapshot_extensions.reset();
    entry.status = ScanPhase::failed;
    entry.error_message = message;
}

}  // namespace corvane::desktop

#include "backend/registry/scan_runs.hpp"

#include <system_error>
#include <thread>

#include "core/platform/canonical_path.hpp"
#include "core/walk/dir_reader.hpp"
#include "core/records/text.hpp"
#include "core/walk/walker.hpp"
#include "backend/registry/scan_id.hpp"

namespace corvane::desktop {
namespace {

// The absolute path with every link and relative part resolved; "{root}: {reason}" otherwise.
std::expected<std::string, AppError> canonical_directory(std::string_view root) {
    auto canonical = canonical_path(root);
    if (!canonical) return std::unexpected(AppError::invalid_path(lossy_utf8(root) + ": " + canonical.error()));
    const detail::ReadOptions through_links{.include_hidden = true, .follow_symlinks = true, .compute_allocated = false};
    auto metadata = detail::read_metadata(*canonical, through_links);
    if (!metadata || metadata->kind != NodeKind::directory)
        return std::unexpected(AppError::invalid_path(lossy_utf8(*canonical) + " is not a directory"));
    return std::move(*canonical);
}

struct WorkerJob {
    std::shared_ptr<ScanRegistry> registry;
    std::string scan_id;
    std::string root;
    ScanOptions options;
    std::shared_ptr<CancelFlag> cancel_flag;
    std::unique_ptr<EventStream> stream;
    WalkConfig walk;
};

}  // namespace

namespace {

std::string failure_text(const EngineError& error) { return error.text(); }
const std::string& failure_text(const std::string& message) { return message; }

// Stores a finished walk's tree (or its failure) in the scan's entry; a released entry is gone
// and the outcome is dropped with it.
template <class Error>
void store_outcome(ScanRegistry& registry, const std::string& scan_id, std::expected<ScanTree, Error>& outcome) {
    auto guard = registry.lock();
    if (!guard) return;  // poisoned: the outcome is discarded and the entry stays running
    const auto found = (*guard)->find(scan_id);
    if (found == (*guard)->end()) return;
    ScanEntry& entry = found->second;
    if (outcome) {
        entry.status = outcome->cancelled() ? ScanPhase::cancelled : ScanPhase::complete;
        entry.tree = std::make_shared<const ScanTree>(std::move(*outcome));
    } else {
        entry.status = ScanPhase::failed;
        entry.error_message = failure_text(outcome.error());
    }
}

}  // namespace

void record_outcome(ScanRegistry& registry, const std::string& scan_id, std::expected<ScanTree, EngineError>& outcome) {
    store_outcome(registry, scan_id, outcome);
}

void record_outcome(ScanRegistry& registry, const std::string& scan_id, std::expected<ScanTree, std::string>& outcome) {
    store_outcome(registry, scan_id, outcome);
}

void record_failure(ScanRegistry& registry, const std::string& scan_id, const std::string& message) {
    auto guard = registry.lock();
    if (!guard) return;
    const auto found = (*guard)->find(scan_id);
    // An outcome stored already stays: a status changes once.
    if (found == (*guard)->end() || found->second.status != ScanPhase::running) return;
    found->second.status = ScanPhase::failed;
    found->second.error_message = message;
}

namespace {

void walk_and_record(WorkerJob& job) {
    EventStream& stream = *job.stream;
    auto outcome = scan(job.root, job.options, job.cancel_flag.get(),
                        [&stream](const ScanEvent& event) { stream.on_event(event); }, job.walk);
    record_outcome(*job.registry, job.scan_id, outcome);
    // Only now may the page learn that the scan is over: the entry holds its outcome.
    stream.post_final();
}

// The thread's entry: nothing thrown may leave it, or the whole program would end. A failure
// marks the scan failed (the page notices through its status) and sends no final event.
void run_worker(WorkerJob job) noexcept {
    try {
        try {
            walk_and_record(job);
        } catch (const std::exception& error) {
            record_failure(*job.registry, job.scan_id, std::string("the scan stopped on an internal error: ") + error.what());
        } catch (...) {
            record_failure(*job.registry, job.scan_id, "the scan stopped on an internal error");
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

std::expected<void, AppError> launch_worker(AppState& state, const std::string& scan_id,
                                            std::move_only_function<void()> work) {
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error& error) {
        // The entry is registered already: record why it will never run.
        const std::string message = std::string("failed to start the scan worker: ") + error.what();
        record_failure(*state.scans, scan_id, message);
        return std::unexpected(AppError{AppError::Kind::internal, message});
    }
    return {};
}

std::expected<std::string, AppError> start_scan(AppState& state, std::string_view root, const ScanOptions& options,
                                                std::unique_ptr<EventStream> stream) {
    auto canonical = canonical_directory(root);
    if (!canonical) return std::unexpected(canonical.error());
    auto registered = register_scan(state, options);
    if (!registered) return std::unexpected(registered.error());
    WorkerJob job{state.scans,          registered->scan_id, std::move(*canonical), options,
                  registered->cancel_flag, std::move(stream),   state.walk};
    auto launched = launch_worker(state, registered->scan_id, [job = std::move(job)]() mutable { run_worker(std::move(job)); });
    if (!launched) return std::unexpected(launched.error());
    return std::move(registered->scan_id);
}

std::expected<std::string, AppError> cancel_scan(AppState& state, std::string_view scan_id) {
    auto guard = lock_registry(*state.scans);
    if (!guard) return std::unexpected(guard.error());
    auto entry = find_entry(**guard, scan_id);
    if (!entry) return std::unexpected(entry.error());
    (*entry)->cancel_flag->store(true, std::memory_order_relaxed);
    return status_json(**entry);
}

std::expected<std::string, AppError> release_scan(AppState& state, std::string_view scan_id) {
    std::shared_ptr<const ScanTree> tree;  // freed after the lock is let go: a large tree takes a while
    {
        auto guard = lock_registry(*state.scans);
        if (!guard) return std::unexpected(guard.error());
        const auto found = (**guard).find(scan_id);
        if (found == (**guard).end()) return std::unexpected(AppError::scan_not_found(std::string(scan_id)));
        // A running worker stops at its next check and then finds no entry to store its tree in.
        found->second.cancel_flag->store(true, std::memory_order_relaxed);
        tree = std::move(found->second.tree);
        (**guard).erase(found);
    }
    return "null";
}

std::expected<std::string, AppError> scan_status(AppState& state, std::string_view scan_id) {
    auto guard = lock_registry(*state.scans);
    if (!guard) return std::unexpected(guard.error());
    auto entry = find_entry(**guard, scan_id);
    if (!entry) return std::unexpected(entry.error());
    return status_json(**entry);
}

}  // namespace corvane::desktop

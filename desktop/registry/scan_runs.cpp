/*
 * Runs each directory scan on its own detached thread and keeps its state in a registry shared
 * with the calls that query or cancel it. A start checks the path, registers an entry, then
 * launches a worker that scans, stores the outcome in that entry and lastly posts the stream's
 * final message. Later calls know a scan only by its id. Entries are read and changed under the
 * registry's lock, while the cancel flag is also shared with the running scan, which is how a
 * request reaches it.
 */
#include "desktop/registry/scan_runs.hpp"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <system_error>
#include <thread>

#include "core/text.hpp"
#include "core/walker.hpp"
#include "desktop/registry/scan_id.hpp"

namespace corvane::desktop {
namespace {

// The absolute path with every link and relative part resolved; "{root}: {reason}" otherwise.
std::expected<std::string, AppError> canonical_directory(std::string_view root) {
    // realpath needs a NUL-terminated string, which a string_view does not promise.
    const std::string root_path(root);
    // A path cannot hold a NUL byte; the system would see a shorter path than the page sent.
    const bool has_nul = root_path.find('\0') != std::string::npos;
    // Given a null buffer, realpath allocates its result with malloc, so the pointer has to go
    // back through free, not delete.
    const std::unique_ptr<char, decltype(&std::free)> resolved(has_nul ? nullptr : realpath(root_path.c_str(), nullptr),
                                                               &std::free);
    if (!resolved)
        return std::unexpected(AppError::invalid_path(lossy_utf8(root) + ": " + os_error_text(has_nul ? EINVAL : errno)));
    std::string canonical(resolved.get());
    struct stat info {};
    // realpath resolves regular files too, so the type has to be checked separately.
    if (stat(canonical.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::unexpected(AppError::invalid_path(lossy_utf8(canonical) + " is not a directory"));
    return canonical;
}

// Holds what the detached thread needs without a reference to AppState or to the starting call's
// arguments, as that call returns while the scan runs. The unique stream makes a job movable but
// not copyable.
struct WorkerJob {
    std::shared_ptr<ScanRegistry> registry;
    std::string scan_id;
    std::string root;
    ScanOptions options;
    // The same flag as in the registry entry: cancel_scan sets it there, and the scan is handed it
    // from here.
    std::shared_ptr<CancelFlag> cancel_flag;
    std::unique_ptr<EventStream> stream;
    WalkConfig walk;
};

}  // namespace

// Moves the tree out of `outcome`, so the caller must not use the tree afterwards. If the id is no
// longer registered, the outcome is dropped.
void record_outcome(ScanRegistry& registry, const std::string& scan_id, std::expected<ScanTree, EngineError>& outcome) {
    auto guard = registry.lock();
    if (!guard) return;  // poisoned: the outcome is discarded and the entry stays running
    const auto found = (*guard)->find(scan_id);
    if (found == (*guard)->end()) return;
    ScanEntry& entry = found->second;
    if (outcome) {
        // A cancelled scan still arrives as a value, so its tree is kept just as a complete one's
        // is.
        entry.status = outcome->cancelled() ? ScanPhase::cancelled : ScanPhase::complete;
        entry.tree = std::move(*outcome);
    } else {
        entry.status = ScanPhase::failed;
        entry.error_message = outcome.error().text();
    }
}

// The counterpart for errors that are plain strings; the type of the outcome picks the overload.
void record_outcome(ScanRegistry& registry, const std::string& scan_id, std::expected<ScanTree, std::string>& outcome) {
    auto guard = registry.lock();
    if (!guard) return;
    const auto found = (*guard)->find(scan_id);
    if (found == (*guard)->end()) return;
    ScanEntry& entry = found->second;
    if (outcome) {
        entry.status = outcome->cancelled() ? ScanPhase::cancelled : ScanPhase::complete;
        entry.tree = std::move(*outcome);
    } else {
        entry.status = ScanPhase::failed;
        entry.error_message = outcome.error();
    }
}

// The id is drawn before the lock is taken, so a failure there leaves the registry untouched. An
// entry already stored under the same id would be replaced.
std::expected<std::string, AppError> register_scan(AppState& state, std::shared_ptr<CancelFlag> cancel_flag,
                                                   std::optional<std::string> source_file) {
    auto scan_id = new_scan_id();
    if (!scan_id) return std::unexpected(AppError{AppError::Kind::internal, "no random scan id: " + scan_id.error()});
    auto guard = lock_registry(*state.scans);
    if (!guard) return std::unexpected(guard.error());
    ScanEntry entry;
    entry.scan_id = *scan_id;
    entry.cancel_flag = std::move(cancel_flag);
    entry.source_file = std::move(source_file);
    (**guard).insert_or_assign(*scan_id, std::move(entry));
    return std::move(*scan_id);
}

// Success means only that the thread exists, not that its work is done. The callable type is
// move-only because the job inside it owns its stream through a unique_ptr.
std::expected<void, AppError> start_worker(AppState& state, const std::string& scan_id, std::move_only_function<void()> work) {
    try {
        std::thread(std::move(work)).detach();
        return {};
    } catch (const std::system_error& error) {
        // The entry is registered already: record why it will never run.
        const std::string message = std::string("failed to start the scan worker: ") + error.what();
        auto guard = lock_registry(*state.scans);
        if (!guard) return std::unexpected(guard.error());
        if (auto entry = find_entry(**guard, scan_id)) {
            (*entry)->status = ScanPhase::failed;
            (*entry)->error_message = message;
        }
        return std::unexpected(AppError{AppError::Kind::internal, message});
    }
}

namespace {

// Takes the job by value, which keeps the stream alive until the final message has been posted.
void run_worker(WorkerJob job) {
    EventStream& stream = *job.stream;
    auto outcome = scan(job.root, job.options, job.cancel_flag.get(),
                        [&stream](const ScanEvent& event) { stream.on_event(event); }, job.walk);
    record_outcome(*job.registry, job.scan_id, outcome);
    // Only now may the page learn that the scan is over: the entry holds its outcome.
    stream.post_final();
}

}  // namespace

// The path is checked first, so a bad one leaves no entry behind. Registration has to come before
// the thread starts, or a quick scan could finish before its entry exists and record_outcome would
// drop the result.
std::expected<std::string, AppError> start_scan(AppState& state, std::string_view root, const ScanOptions& options,
                                                std::unique_ptr<EventStream> stream) {
    auto canonical = canonical_directory(root);
    if (!canonical) return std::unexpected(canonical.error());
    auto cancel_flag = std::make_shared<CancelFlag>(false);
    auto scan_id = register_scan(state, cancel_flag);
    if (!scan_id) return std::unexpected(scan_id.error());
    WorkerJob job{state.scans, *scan_id, std::move(*canonical), options, cancel_flag, std::move(stream), state.walk};
    // `mutable` lets the closure move its job out; a const job could only be copied, which its
    // stream forbids.
    auto started = start_worker(state, *scan_id, [job = std::move(job)]() mutable { run_worker(std::move(job)); });
    if (!started) return std::unexpected(started.error());
    return std::move(*scan_id);
}

// Only raises the flag. The phase changes when the worker records its outcome, so the status
// returned here can still be the one from before the request.
std::expected<std::string, AppError> cancel_scan(AppState& state, std::string_view scan_id) {
    auto guard = lock_registry(*state.scans);
    if (!guard) return std::unexpected(guard.error());
    auto entry = find_entry(**guard, scan_id);
    if (!entry) return std::unexpected(entry.error());
    (*entry)->cancel_flag->store(true, std::memory_order_relaxed);
    return status_json(**entry);
}

// The JSON is built while the guard is held, so the worker cannot change the entry halfway
// through.
std::expected<std::string, AppError> scan_status(AppState& state, std::string_view scan_id) {
    auto guard = lock_registry(*state.scans);
    if (!guard) return std::unexpected(guard.error());
    auto entry = find_entry(**guard, scan_id);
    if (!entry) return std::unexpected(entry.error());
    return status_json(**entry);
}

}  // namespace corvane::desktop

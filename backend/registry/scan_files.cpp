#include "backend/registry/scan_files.hpp"

#include <cerrno>
#include <filesystem>

#include "core/scan_files/byte_output.hpp"
#include "core/scan_files/scan_file_reader.hpp"
#include "core/scan_files/scan_file_writer.hpp"
#include "core/records/text.hpp"
#include "backend/registry/scan_runs.hpp"

namespace corvane::desktop {
namespace {

namespace fs = std::filesystem;

// The file's absolute path, or invalidPath "{path}: {reason}" / "{path} is not a file".
std::expected<std::string, AppError> readable_file(std::string_view path) {
    const std::string shown = lossy_utf8(path);
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return std::unexpected(AppError::invalid_path(shown + ": " + os_error_text(path.empty() ? ENOENT : EINVAL)));
    std::error_code error;
    const fs::path canonical = fs::canonical(fs::path(std::string(path)), error);
    if (error) return std::unexpected(AppError::invalid_path(shown + ": " + os_error_text(error.value())));
    if (!fs::is_regular_file(canonical, error)) return std::unexpected(AppError::invalid_path(shown + " is not a file"));
    return canonical.string();
}

struct ImportJob {
    std::shared_ptr<ScanRegistry> registry;
    std::string scan_id;
    std::string file;
    std::shared_ptr<CancelFlag> cancel_flag;
    std::unique_ptr<EventStream> stream;
};

void read_and_record(ImportJob& job) {
    EventStream& stream = *job.stream;
    auto outcome = read_scan_file(fs::path(job.file), job.cancel_flag.get(),
                                  [&stream](const ScanEvent& event) { stream.on_event(event); });
    if (!outcome) outcome = std::unexpected(lossy_utf8(job.file) + ": " + outcome.error());
    record_outcome(*job.registry, job.scan_id, outcome);
    // Only now may the page learn that the read is over: the entry holds its outcome.
    stream.post_final();
}

// The thread's entry: nothing thrown may leave it. A failure marks the scan failed.
void run_import(ImportJob job) noexcept {
    try {
        try {
            read_and_record(job);
        } catch (const std::exception& error) {
            record_failure(*job.registry, job.scan_id, std::string("reading the scan file stopped on an internal error: ") + error.what());
        } catch (...) {
            record_failure(*job.registry, job.scan_id, "reading the scan file stopped on an internal error");
        }
    } catch (...) {
        // Even the failure could not be recorded (no memory left): the entry stays running.
    }
}

}  // namespace

std::expected<std::string, AppError> open_scan_file(AppState& state, std::string_view path,
                                                    std::unique_ptr<EventStream> stream) {
    auto file = readable_file(path);
    if (!file) return std::unexpected(file.error());
    auto registered = register_scan(state, ScanOptions{}, *file);
    if (!registered) return std::unexpected(registered.error());
    ImportJob job{state.scans, registered->scan_id, std::move(*file), registered->cancel_flag, std::move(stream)};
    auto launched = launch_worker(state, registered->scan_id, [job = std::move(job)]() mutable { run_import(std::move(job)); });
    if (!launched) return std::unexpected(launched.error());
    return std::move(registered->scan_id);
}

std::expected<std::string, AppError> export_scan(AppState& state, std::string_view scan_id, std::string_view path) {
    // The scan is looked up first, so an unknown or unfinished scan leaves no file behind.
    if (auto ready = with_ready_tree(state, scan_id, [](const ScanTree&) -> std::expected<void, AppError> { return {}; });
        !ready) {
        return std::unexpected(ready.error());
    }
    if (path.find('\0') != std::string_view::npos) return std::unexpected(AppError::io(lossy_utf8(path) + ": not a file name"));
    auto file = ReplacingFile::create(fs::path(std::string(path)));
    if (!file) return std::unexpected(AppError::io(file.error()));
    // Held while writing: the tree is read under the registry lock, as every query reads it.
    auto written = with_ready_tree(state, scan_id, [&](const ScanTree& tree) -> std::expected<void, AppError> {
        if (!write_scan_file(tree, *file)) return std::unexpected(AppError::io(lossy_utf8(path) + ": writing failed"));
        return {};
    });
    if (!written) return std::unexpected(written.error());
    if (auto committed = file->commit(); !committed) return std::unexpected(AppError::io(committed.error()));
    return "null";
}

}  // namespace corvane::desktop

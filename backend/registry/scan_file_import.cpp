/*
 * Opens a saved scan file as a new scan. The path is resolved and checked first, so one that
 * cannot be used is refused before an entry exists; then the scan is registered together with its
 * file, and a worker does the reading. From there success and failure travel the same way: the
 * outcome is stored in the registry entry, and the final event goes out after it.
 */
#include "backend/registry/scan_file_import.hpp"

#include <cerrno>
#include <filesystem>

#include "core/scan_files/compressed_scan_file.hpp"
#include "core/records/text.hpp"
#include "backend/registry/scan_worker.hpp"

namespace corvane::desktop {
namespace {

namespace fs = std::filesystem;

// The file's absolute path, or invalidPath "{path}: {reason}" / "{path} is not a file".
std::expected<std::string, AppError> readable_file(std::string_view path) {
    const std::string shown = lossy_utf8(path);
    // An embedded NUL must be caught here, because system calls take C strings: "a.json\0x" would
    // otherwise resolve as "a.json".
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return std::unexpected(AppError::invalid_path(shown + ": " + os_error_text(path.empty() ? ENOENT : EINVAL)));
    std::error_code error;
    const fs::path canonical = fs::canonical(fs::path(std::string(path)), error);
    if (error) return std::unexpected(AppError::invalid_path(shown + ": " + os_error_text(error.value())));
    // Passing the error code keeps this from throwing; a check that fails counts as not a file.
    if (!fs::is_regular_file(canonical, error)) return std::unexpected(AppError::invalid_path(shown + " is not a file"));
    return canonical.string();
}

}  // namespace

std::expected<std::string, AppError> open_scan_file(AppState& state, std::string_view path,
                                                    std::unique_ptr<ChannelEvents> stream) {
    auto file = readable_file(path);
    if (!file) return std::unexpected(file.error());
    auto registered = register_scan(state, ScanOptions{}, *file);
    if (!registered) return std::unexpected(registered.error());
    return launch_worker(state, std::move(*registered), std::move(stream), "reading the scan file",
                         [file = std::move(*file)](ScanWorker& worker) {
                             ChannelEvents& events = *worker.events;
                             auto outcome = read_scan_file_at(fs::path(file), worker.cancel_flag.get(),
                                                           [&events](const ScanEvent& event) { events.on_event(event); });
                             if (!outcome) outcome = std::unexpected(lossy_utf8(file) + ": " + outcome.error());
                             record_outcome(*worker.registry, worker.scan_id, outcome);
                             // Only now may the page learn that the read is over: the entry holds its outcome.
                             events.post_final();
                         });
}

}  // namespace corvane::desktop

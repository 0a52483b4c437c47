/*
 * Saves a scan's tree to a file, or to any byte sink, by lending the tree to the scan file writer.
 * The file route goes through write_scan as well, and calls commit as its last step, so each
 * earlier return leaves the target untouched.
 */
#include "backend/commands/export_command.hpp"

#include <filesystem>

#include "core/records/text.hpp"
#include "core/scan_files/scan_file_writer.hpp"

namespace corvane::desktop {

std::expected<bool, AppError> write_scan(AppState& state, std::string_view scan_id, ByteSink& out) {
    return with_ready_tree(state, scan_id, [&](const ScanTree& tree) -> std::expected<bool, AppError> {
        return write_scan_file(tree, out);
    });
}

std::expected<std::string, AppError> export_scan(AppState& state, std::string_view scan_id, std::string_view path) {
    // The scan is looked up first, so an unknown or unfinished scan leaves no file behind.
    if (auto ready = shared_ready_tree(state, scan_id); !ready) return std::unexpected(ready.error());
    // A file name handed to the system ends at its first zero byte, so "a\0b" would name the file
    // "a"; such a path is refused before a file is created.
    if (path.find('\0') != std::string_view::npos) return std::unexpected(AppError::io(lossy_utf8(path) + ": not a file name"));
    auto file = ReplacingFile::create(std::filesystem::path(std::string(path)));
    if (!file) return std::unexpected(AppError::io(file.error()));
    auto written = write_scan(state, scan_id, *file);
    // The scan is looked up a second time inside write_scan, so it can still fail here if it was
    // released since the first check.
    if (!written) return std::unexpected(written.error());
    if (!*written) return std::unexpected(AppError::io(lossy_utf8(path) + ": writing failed"));
    if (auto committed = file->commit(); !committed) return std::unexpected(AppError::io(committed.error()));
    return "null";
}

}  // namespace corvane::desktop

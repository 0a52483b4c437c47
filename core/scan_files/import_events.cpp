/*
 * Decides which events go out: the const checks only compare, so a caller builds a path only after
 * a yes, and sending updates the counters they compare.
 */
#include "core/scan_files/import_events.hpp"

namespace corvane::detail {

bool ImportEvents::progress_due(std::uint64_t entries, bool folder, std::size_t path_length, std::size_t offset) const {
    if (!sink_) return false;
    if (!folder && entries - last_progress_entries_ < entries_per_progress) return false;
    // Folders are held to this too: after an event at offset 1000, a 200-byte path waits until
    // offset 1200.
    return offset - last_progress_offset_ >= path_length;
}

void ImportEvents::progress(std::uint64_t entries, std::uint64_t bytes, std::string_view path, std::size_t offset) {
    last_progress_entries_ = entries;
    last_progress_offset_ = offset;
    send(event::Progress{entries, bytes, path});
}

bool ImportEvents::error_due(std::size_t path_length, std::string_view message, std::size_t offset) const {
    // A refused error adds nothing to error_bytes_, so a shorter one may still pass.
    return sink_ && error_bytes_ + path_length + message.size() <= offset + error_allowance;
}

void ImportEvents::error(std::string_view path, std::string_view message) {
    error_bytes_ += path.size() + message.size();
    send(event::Error{path, message});
}

}  // namespace corvane::detail

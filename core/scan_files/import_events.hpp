// The events of reading a scan file, paced so that what they carry stays proportional to the file
// read, however deep its folders: reading is not a walk, and an event per entry would repeat a
// deep folder's path for every entry in it.
//  - progress: when a folder's entries begin, or 4096 entries after the last one, and only once
//    the file has been read past at least as many bytes as the path it carries since the last
//    one, so that all progress paths together take at most the file's size;
//  - error: for each unreadable entry while the error paths and messages sent stay within the
//    bytes read so far plus 1 MiB; the tree keeps every error whatever is sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/walk/walker.hpp"

namespace corvane::detail {

class ImportEvents {
public:
    static constexpr std::uint64_t entries_per_progress = 4096;
    static constexpr std::size_t error_allowance = std::size_t{1} << 20;

    explicit ImportEvents(const ProgressSink& sink) : sink_(sink) {}

    // Whether the entry just read, the `entries`-th, `offset` bytes into the file, gets a
    // progress event with a path of `path_length` bytes; `folder` when its entries begin.
    bool progress_due(std::uint64_t entries, bool folder, std::size_t path_length, std::size_t offset) const;
    void progress(std::uint64_t entries, std::uint64_t bytes, std::string_view path, std::size_t offset);
    // Whether an error with a path of `path_length` bytes, `offset` bytes into the file, is sent.
    bool error_due(std::size_t path_length, std::string_view message, std::size_t offset) const;
    void error(std::string_view path, std::string_view message);

    void send(const ScanEvent& event) const {
        if (sink_) sink_(event);
    }

private:
    const ProgressSink& sink_;
    std::uint64_t last_progress_entries_ = 0;
    std::size_t last_progress_offset_ = 0;
    std::size_t error_bytes_ = 0;  // paths and messages sent in error events
};

}  // namespace corvane::detail

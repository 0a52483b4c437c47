// Reading a scan file (the JSON export format that scan_file_writer.hpp describes, as this
// program and other disk-usage tools write it) into a ScanTree, streaming in blocks: memory grows
// with the tree being built, whatever the file holds. Besides the tree a read holds one block of
// input, at most the longest name allowed of the string being read (a string it does not keep,
// it reads past without holding it), and the path of the folder being read.
//
// Each entry counts as a walk would have recorded it: a file with its "asize" and "dsize"; a
// directory with its "dsize" only (its own length is not counted, as in a walk); a symbolic
// link (a "mode" of a link, or "notreg" with a length) with nothing; other special files with
// their "dsize". Hard links count once per path, as a walk counts them: "hlnkc", "ino" and
// "nlink" are read past, like every other field that is not kept. An unreadable directory
// ("read_error") keeps its node and adds an error about it; an unreadable non-directory adds only
// an error about its name in its folder, as a walk would.
//
// Bad input is refused with one line that names the problem and its byte offset; nothing of a
// refused file is returned.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <istream>
#include <string>

#include "core/tree/tree.hpp"
#include "core/walk/walker.hpp"

namespace corvane {

inline constexpr std::size_t max_scan_file_depth = 4096;
// The longest entry name read: no file system takes longer ones (255 bytes on Linux's, 1023
// with ZFS's long names; 255 UTF-16 units on Windows' and macOS's, at most 765 bytes of UTF-8).
inline constexpr std::size_t max_scan_file_name_bytes = 1023;
// The longest root path read: a tree names its root by the path's last component, or by the
// whole path when that is no valid text, and holds names of at most 65535 bytes, so no longer
// root can be scanned either (Linux takes paths of 4096 bytes, Windows of 32767 UTF-16 units).
inline constexpr std::size_t max_scan_file_root_bytes = 0xFFFF;

// What reading a file held besides the tree it built, for measurements.
struct ScanFileReadMemory {
    // The most held at once: the input's block, the string being read, the parser's stack, the
    // folder's path and the folders' stack.
    std::size_t peak_bytes = 0;
};

// Reads the file from `in`, reporting the events of a walk, paced for a file (import_events.hpp):
// started once the root has been read, progress when a folder's entries begin or every 4096
// entries, error for unreadable entries, then completed or cancelled. A cancel returns the tree
// read so far, marked cancelled. `memory`, when given, learns what the read held.
std::expected<ScanTree, std::string> read_scan_file(std::istream& in, const CancelFlag* cancel = nullptr,
                                                    const ProgressSink& sink = {}, ScanFileReadMemory* memory = nullptr);

// Opens `path` ("-" is standard input) and reads it; failures to open are told like bad input,
// prefixed by nothing: "cannot open …: No such file or directory (os error 2)".
std::expected<ScanTree, std::string> read_scan_file(const std::filesystem::path& path,
                                                    const CancelFlag* cancel = nullptr, const ProgressSink& sink = {});

}  // namespace corvane

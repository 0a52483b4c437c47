// Reading a scan file (the JSON export format that scan_file_writer.hpp describes, as this
// program and other disk-usage tools write it) into a ScanTree, streaming in blocks: memory grows
// with the entries read, and besides them holds the string being read whole, whatever its length,
// and a copy of the full path of each unreadable entry.
//
// Each entry counts as a walk would have recorded it: a file with its "asize" and "dsize"; a
// directory with its "dsize" only (its own length is not counted, as in a walk); a symbolic
// link (a "mode" of a link, or "notreg" with a length) with nothing; other special files with
// their "dsize". Hard links count once per path, as a walk counts them: "hlnkc", "ino" and
// "nlink" are read past, like every other field that is not kept. An unreadable directory
// ("read_error") keeps its node and adds an entry error; an unreadable non-directory adds only
// the error, as a walk would.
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

// Reads the file from `in`, reporting the same events as a walk (started once the root has been
// read, progress after every entry below it, error for every unreadable entry, then completed
// or cancelled). A cancel returns the tree read so far, marked cancelled.
std::expected<ScanTree, std::string> read_scan_file(std::istream& in, const CancelFlag* cancel = nullptr,
                                                    const ProgressSink& sink = {});

// Opens `path` ("-" is standard input) and reads it; failures to open are told like bad input,
// prefixed by nothing: "cannot open …: No such file or directory (os error 2)".
std::expected<ScanTree, std::string> read_scan_file(const std::filesystem::path& path,
                                                    const CancelFlag* cancel = nullptr, const ProgressSink& sink = {});

}  // namespace corvane

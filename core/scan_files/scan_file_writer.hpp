// Writing a scan as a scan file: the JSON export format that other disk-usage tools read and
// write (major version 1, minor 2). The top level is [1, 2, {metadata}, root]; a directory is
// an array whose first element is its info object, followed by its entries; any other entry is
// its info object alone. Each info object holds "name" and the entry's own sizes ("asize": the
// length, "dsize": the allocated bytes); totals are left to the reader.
//
// Names are written as their raw bytes: '"' and '\' are escaped, control bytes become \b, \f,
// \n, \r, \t or \u00XX (DEL too), and every other byte passes unchanged, so a valid UTF-8 name
// is valid JSON text and an invalid one keeps its exact bytes for a reader that copies them.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/scan_files/byte_output.hpp"
#include "core/tree/tree.hpp"
#include "core/walk/walker.hpp"

namespace corvane {

class ScanFileWriter {
public:
    explicit ScanFileWriter(ByteSink& out, std::time_t timestamp = std::time(nullptr));

    // "[{info}" of a directory whose entries follow.
    void open_directory(const ScanTree& tree, std::uint32_t id);
    // An entry that holds nothing further: "{info}", or "[{info}]" for a directory not entered.
    void write_entry(const ScanTree& tree, std::uint32_t id);
    void close_directory();
    // Closes what is still open and the top-level array, and hands the rest to the sink. False
    // when the sink failed at any point.
    bool finish();

private:
    void write_info(const ScanTree& tree, std::uint32_t id);
    void flush_when_full();

    ByteSink& out_;
    std::string buffer_;
    std::size_t open_directories_ = 0;
    bool failed_ = false;
};

// Writes a finished (or cancelled) tree; false when the sink failed.
bool write_scan_file(const ScanTree& tree, ByteSink& out);

// Writes the tree while a walk builds it: pass it as the walk's observer, then call finish()
// with the tree the walk returned.
class ScanFileExport final : public WalkObserver {
public:
    explicit ScanFileExport(ByteSink& out) : writer_(out) {}
    void directory_listed(const ScanTree& tree, std::uint32_t id) override;
    void directory_finished(const ScanTree& tree, std::uint32_t id) override;
    // Writes a root that is not a directory, closes what a cancelled walk left open.
    bool finish(const ScanTree& tree);

private:
    struct Open {
        std::uint32_t next, end;  // the directory's children still to be written
    };
    void write_until_next_subdirectory(const ScanTree& tree);

    ScanFileWriter writer_;
    std::vector<Open> open_;
    bool listed_any_ = false;
};

// Appends `raw` as a JSON string (quotes included) in the form described above.
void append_json_name(std::string& out, std::string_view raw);

}  // namespace corvane

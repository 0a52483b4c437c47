// The saved scans: every finished scan of a folder written to the cache folder, so the last one
// shows at once when the application starts again and a new scan can be compared with it.
//
// Each saved scan is two files named by its id (a random UUID): the scan file
// "{id}-{millis}.scan.json.zst" (uncompressed ".scan.json" in builds without zstd) and its
// description "{id}.meta" (JSON: the root's raw bytes, when it was saved, its ScanSummary, the
// scan file's name and length). Both are written beside their place and renamed into it, the scan
// file first, so a description always names a complete file; replacing a saved scan writes a new
// scan file, switches the description to it, then removes the old one.
//
// A description that cannot be read, names a file that is missing or of another length, or any
// other file in the folder, is skipped: listed nowhere, told once in the log. A folder that cannot
// be made or written makes saving fail and nothing else.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/records.hpp"
#include "core/tree/tree.hpp"

namespace corvane::desktop {

struct SavedScan {
    std::string id;
    std::string root;                // raw bytes, the tree's root path
    std::int64_t saved_at_ms = 0;    // milliseconds since 1970 (UTC)
    std::string summary_json;        // the ScanSummary as saved
    std::filesystem::path file;      // the scan file
    std::uint64_t file_bytes = 0;
};

struct Retention {
    std::size_t per_root = 5;
    std::uint64_t total_bytes = std::uint64_t{2} << 30;
};

class SavedScanStore {
public:
    using Log = std::function<void(std::string_view line)>;
    // `log` gets one line per skipped file; by default standard error.
    explicit SavedScanStore(std::filesystem::path folder, Retention retention = {}, Log log = {});

    const std::filesystem::path& folder() const { return folder_; }

    // Every readable saved scan, newest first (ties by id).
    std::vector<SavedScan> list() const;
    // The saved scan with that id; absent for an id that is not one (any text may be asked for).
    std::optional<SavedScan> find(std::string_view id) const;
    // Saves the tree as a new saved scan, or in place of the newest saved scan of its root when
    // `replace_newest` (a refresh updates its root's saved scan), then keeps the retention. The
    // error is one line naming the file and the reason.
    std::expected<SavedScan, std::string> save(const ScanTree& tree, bool replace_newest = false);
    // Removes the saved scan's files; false for an id that is not one.
    bool forget(std::string_view id);

private:
    std::optional<SavedScan> read_description(const std::filesystem::path& meta) const;
    void skip(const std::filesystem::path& path, std::string_view reason) const;
    void keep_retention();
    std::vector<SavedScan> list_unlocked() const;

    std::filesystem::path folder_;
    Retention retention_;
    Log log_;
    mutable std::mutex mutex_;               // one save, forget or listing at a time
    mutable std::set<std::string> told_;     // files already told in the log
};

// Whether the text has the form of a saved scan's id (a lower-case UUID), so that it can name
// a file in the folder and nothing else.
bool is_saved_scan_id(std::string_view text);

// "2026-12-16T21:45:03Z"
std::string rfc3339_utc(std::int64_t milliseconds);

}  // namespace corvane::desktop

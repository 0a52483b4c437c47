// The saved scans: every finished scan of a folder written to the cache folder, so the last one
// shows at once when the application starts again and a new scan can be compared with it.
//
// Each saved scan is two files named by its id (a random UUID): the scan file
// "{id}-{millis}.scan.json.zst" (uncompressed ".scan.json" in builds without zstd) and its
// description "{id}.meta" (JSON: the root's raw bytes, when it was saved, its ScanSummary, the
// scan file's name and length, whether the scan is complete and the options it was walked with).
// Both are written beside their place and renamed into it, the scan file first, so a description
// always names a complete file; replacing a saved scan writes a new scan file, switches the
// description to it, then removes the old one. Only complete trees are saved.
//
// The folder is reached through reach_private_folder at every use (the effective user's alone;
// made owner-only where missing), and every file in it is written readable by its owner alone.
//
// A description that cannot be read, names a file that is missing or of another length, or any
// other file in the folder, is skipped: listed nowhere, told once in the log. Such leftovers of
// ours (a damaged description, a scan file no description names) are removed once untouched for
// an hour; a description of another format version is left alone. A folder that cannot be made,
// written or trusted makes saving fail and lists nothing.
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
#include "backend/saved_scans/private_folder.hpp"

namespace corvane::desktop {

struct SavedScan {
    std::string id;
    std::string root;                // raw bytes, the tree's root path
    std::int64_t saved_at_ms = 0;    // milliseconds since 1970 (UTC)
    std::string summary_json;        // the ScanSummary as saved
    std::filesystem::path file;      // the scan file
    std::uint64_t file_bytes = 0;
    bool complete = true;            // false for a partial tree (only saves of old builds)
    std::string options_json;        // the ScanOptions it was walked with; empty when not recorded
};

// What a save is asked to do besides writing the tree.
struct SaveRequest {
    std::optional<ScanOptions> options{};     // how the tree was walked, recorded in the description
    std::optional<std::string> replace_id{};  // the saved scan this tree updates (a refresh's)
};

struct Retention {
    std::size_t per_root = 5;
    std::uint64_t total_bytes = std::uint64_t{2} << 30;
};

class SavedScanStore {
public:
    using Log = std::function<void(std::string_view line)>;
    // `log` gets one line per skipped file; by default standard error.
    explicit SavedScanStore(PrivateFolder folder, Retention retention = {}, Log log = {});
    // The folder below its parent (the parent is the user's own).
    explicit SavedScanStore(const std::filesystem::path& folder, Retention retention = {}, Log log = {})
        : SavedScanStore(PrivateFolder{folder.parent_path(), folder.filename()}, retention, std::move(log)) {}

    // Every readable saved scan, newest first (ties by id).
    std::vector<SavedScan> list() const;
    // The saved scan with that id; absent for an id that is not one (any text may be asked for).
    std::optional<SavedScan> find(std::string_view id) const;
    // Saves a complete tree as a new saved scan, or in place of `request.replace_id` when that is
    // a saved scan of the same root (a refresh updates the saved scan of the scan it refreshed,
    // never another), then keeps the retention. A partial (cancelled) tree is refused. The error is
    // one line naming the file and the reason.
    std::expected<SavedScan, std::string> save(const ScanTree& tree, const SaveRequest& request = {});
    // Removes the saved scan's files; false for an id that is not one.
    bool forget(std::string_view id);

private:
    // What a listing found: the saved scans and the leftovers of ours it skipped.
    struct Listing {
        std::vector<SavedScan> saved;                  // newest first
        std::vector<std::filesystem::path> leftovers;  // damaged descriptions, scan files none names
    };
    std::optional<SavedScan> read_description(const std::filesystem::path& folder, const std::filesystem::path& meta,
                                              bool& foreign) const;
    void skip(const std::filesystem::path& path, std::string_view reason) const;
    void keep_retention(const std::filesystem::path& folder, const Listing& listed);
    std::expected<std::filesystem::path, std::string> reach(MakeMissing make) const;
    Listing list_unlocked(const std::filesystem::path& folder) const;

    PrivateFolder folder_;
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

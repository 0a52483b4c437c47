// Listing and reading one directory: the self-contained step of a walk. Where the directory is
// goes in; its entries, each with the metadata the tree needs or the error that kept it from
// being read, come out, and the directory still open for the folders below it. The step touches
// no shared state, so it can run on any thread, ahead of the ordered pass that records nodes.
// Each platform implements it in its own file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/records.hpp"
#include "core/walk/exclusions.hpp"

namespace corvane::detail {

struct ReadOptions {
    bool include_hidden = true;
    bool follow_symlinks = false;
    bool compute_allocated = true;
    // Entries these leave out are listed as excluded, never asked about beyond their kind.
    const Exclusions* exclusions = nullptr;
};

// The metadata of one entry: what the walker records plus the identity it compares.
struct Metadata {
    NodeKind kind = NodeKind::file;
    bool has_allocated = false;
    std::uint32_t links = 1;  // the entry's hard links; 0 where the listing does not tell
    std::uint64_t logical_bytes = 0;    // the length for a file, 0 otherwise
    std::uint64_t allocated_bytes = 0;  // meaningful when has_allocated
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

struct ListedEntry {
    enum class Status : std::uint8_t {
        ok,              // metadata read
        metadata_error,  // the entry was listed but its metadata could not be read
        listing_error,   // the listing itself failed at this point; no name
    };
    Status status = Status::ok;
    bool enter = false;  // set by the walk: a directory that will be listed in turn
    // Kept as a row without being entered: excluded (set by the reader, sizes 0), or on another
    // file system (set by the walk).
    SkipReason skip = SkipReason::none;
    int error = 0;       // the system's error code for the two error statuses
    std::uint16_t name_size = 0;
    std::uint32_t name_offset = 0;  // into Listing::names
    Metadata metadata;
};

// One directory's entries in listing order, "." and ".." left out, hidden ones left out when
// asked. Buffers are kept between uses so that reading allocates nothing once they have grown.
struct Listing {
    int open_error = 0;      // the directory could not be opened: no entries
    // The folder opened is not the one its parent's listing read (something else was put at its
    // path since): it is not listed.
    bool replaced = false;
    bool truncated = false;  // reading stopped early because a stop was asked for
    std::vector<ListedEntry> entries;
    std::string names;
    // The file-system type of each entry skipped as another file system, by entry index.
    std::vector<std::pair<std::size_t, std::string>> filesystem_types;

    std::string_view name(const ListedEntry& entry) const { return {names.data() + entry.name_offset, entry.name_size}; }
    void clear() {
        open_error = 0;
        replaced = false;
        truncated = false;
        entries.clear();
        names.clear();
        filesystem_types.clear();
    }
};

// Reading stops early when either flag is set (checked between batches of entries).
struct StopFlags {
    const std::atomic<bool>* cancel = nullptr;
    const std::atomic<bool>* stop = nullptr;
    bool raised() const {
        return (cancel && cancel->load(std::memory_order_relaxed)) || (stop && stop->load(std::memory_order_relaxed));
    }
};

// A directory left open after it was read, so that the folders below it can be opened relative
// to it: a path, however long, is then never resolved whole. What it holds is the platform's
// own (on Linux its descriptor); where folders are opened by their full path (Windows, whose
// extended-length paths take 32,767 characters) none is kept.
struct OpenDirectory;
struct CloseDirectory {
    void operator()(OpenDirectory* directory) const noexcept;
};
using OpenDirectoryPtr = std::unique_ptr<OpenDirectory, CloseDirectory>;

// Where a directory to read is: its path as built by the walk (the root path, then names joined),
// and, when an ancestor is still open, that ancestor and where the rest of the path below it
// starts. Without an ancestor the whole path is opened. The device and inode are the folder's
// as its parent's listing read them: a folder opened with another identity is not read.
struct DirectoryPlace {
    std::string_view path;
    const OpenDirectory* base = nullptr;
    std::size_t below = 0;  // the part of `path` opened relative to `base` starts here
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    std::string_view relative() const { return path.substr(below); }
};

// The metadata of a path, through links or of the link itself; the error is the system's code.
std::expected<Metadata, int> read_metadata(const std::string& path, const ReadOptions& options);

// Opens and reads the directory at `place` into `out`. Returns the directory still open, for
// opening its subdirectories relative to it; nullptr when it could not be opened, was replaced,
// or the platform opens folders by path. Below an open ancestor no link is followed on the way
// unless links are followed; on Linux the folder opened must have the place's identity.
OpenDirectoryPtr read_directory(const DirectoryPlace& place, const ReadOptions& options, StopFlags stop, Listing& out);

}  // namespace corvane::detail

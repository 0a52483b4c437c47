// Listing and reading one directory: the self-contained step of a walk. A directory handle goes
// in; its entries, each with the metadata the tree needs or the error that kept it from being
// read, come out. The step touches no shared state, so it can run on any thread, ahead of the
// ordered pass that records nodes. Each platform implements it in its own file.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/records.hpp"

namespace corvane::detail {

struct ReadOptions {
    bool include_hidden = true;
    bool follow_symlinks = false;
    bool compute_allocated = true;
};

// The metadata of one entry: what the walker records plus the identity it compares.
struct Metadata {
    NodeKind kind = NodeKind::file;
    bool has_allocated = false;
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
    int error = 0;       // the system's error code for the two error statuses
    std::uint16_t name_size = 0;
    std::uint32_t name_offset = 0;  // into Listing::names
    Metadata metadata;
};

// One directory's entries in listing order, "." and ".." left out, hidden ones left out when
// asked. Buffers are kept between uses so that reading allocates nothing once they have grown.
struct Listing {
    int open_error = 0;      // the directory could not be opened: no entries
    bool truncated = false;  // reading stopped early because a stop was asked for
    std::vector<ListedEntry> entries;
    std::string names;

    std::string_view name(const ListedEntry& entry) const { return {names.data() + entry.name_offset, entry.name_size}; }
    void clear() {
        open_error = 0;
        truncated = false;
        entries.clear();
        names.clear();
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

// The metadata of a path, through links or of the link itself; the error is the system's code.
std::expected<Metadata, int> read_metadata(const std::string& path, const ReadOptions& options);

// Opens and reads the directory at `path` (a path as built by the walk) into `out`.
void read_directory(const std::string& path, const ReadOptions& options, StopFlags stop, Listing& out);

}  // namespace corvane::detail

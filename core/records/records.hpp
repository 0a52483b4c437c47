// The engine's records: what callers hand to the engine and what it hands back.
// Names and paths are kept as the raw bytes the system listed; they become text
// (invalid UTF-8 replaced by U+FFFD) only when a record is written as JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/system_error.hpp"

namespace corvane {

enum class NodeKind : std::uint8_t { file, directory, symlink, other };
enum class SortKey : std::uint8_t { name, logical_bytes, allocated_bytes, kind };
enum class SortDirection : std::uint8_t { asc, desc };
enum class TopKind : std::uint8_t { files, directories };

struct ScanOptions {
    bool include_hidden = true;
    bool stay_on_filesystem = false;
    bool follow_symlinks = false;
    bool compute_allocated = true;
    // A file with more than one link counts once, at its first path in walk order.
    bool count_links_once = false;
    // Network and user-space file systems (nfs, cifs, fuse.*) are entered only when set.
    bool enter_network_filesystems = false;
    // Whole-name globs and absolute paths (raw bytes); see core/walk/exclusions.hpp.
    std::vector<std::string> exclusions{};
    friend bool operator==(const ScanOptions&, const ScanOptions&) = default;
};

// Why a folder or entry was kept as a row without being entered.
enum class SkipReason : std::uint8_t { none, other_filesystem, kernel_filesystem, network_filesystem, excluded };

struct SortSpec {
    SortKey by = SortKey::logical_bytes;
    SortDirection direction = SortDirection::desc;
    friend bool operator==(const SortSpec&, const SortSpec&) = default;
};

struct NodeInfo {
    std::uint32_t id = 0;
    std::string name;  // raw bytes
    std::string path;  // raw bytes; names the real entry
    NodeKind kind = NodeKind::file;
    std::uint64_t logical_bytes = 0;
    std::optional<std::uint64_t> allocated_bytes;
    std::uint64_t file_count = 0;
    std::uint64_t directory_count = 0;
    std::uint64_t symlink_count = 0;
    std::uint64_t child_count = 0;
    double percent_of_root = 0.0;
    SkipReason skipped = SkipReason::none;
    std::optional<std::string> filesystem_type{};  // the mount's type, for the three file-system reasons
    std::uint64_t link_count = 1;                 // the file's hard links; 0 where unknown
    std::optional<std::uint32_t> link_of{};       // a path not counted: the id of the counted one
    // False for a folder whose walk did not finish (a cancelled scan, or a snapshot of a running
    // one): its sizes are what was recorded so far.
    bool complete = true;
    // Why a folder could not be read, or not completely; absent for the rest.
    std::optional<std::string> error_text;
    // A folder that, or a folder below which, could not be read completely (written only when true).
    bool incomplete_below = false;
    friend bool operator==(const NodeInfo&, const NodeInfo&) = default;
};

struct ChildrenPage {
    std::vector<NodeInfo> items;
    std::uint64_t total = 0;
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
    friend bool operator==(const ChildrenPage&, const ChildrenPage&) = default;
};

// A node and the folders above it, from the root down to the node: what reveals a node. Only the
// root (first) and the node (last) carry their paths; each folder between is its parent's path
// and its name, and repeating every ancestor's whole path would make the record grow with the
// square of the depth. Their `path` is left empty (written as null).
struct NodeChain {
    std::vector<NodeInfo> items;
    friend bool operator==(const NodeChain&, const NodeChain&) = default;
};

// The entries a search found: how many matched in all, and the largest of them.
struct FoundNodes {
    std::uint64_t total = 0;
    std::vector<NodeInfo> items;
    friend bool operator==(const FoundNodes&, const FoundNodes&) = default;
};

struct ExtensionStat {
    std::string extension;  // lower-case ASCII label without the dot, or "no extension"
    std::uint64_t logical_bytes = 0;
    std::optional<std::uint64_t> allocated_bytes;
    std::uint64_t file_count = 0;
    friend bool operator==(const ExtensionStat&, const ExtensionStat&) = default;
};

struct ScanSummary {
    std::string root;  // raw bytes, as handed to the scan
    std::uint64_t total_logical_bytes = 0;
    std::optional<std::uint64_t> total_allocated_bytes;
    std::uint64_t file_count = 0;
    std::uint64_t directory_count = 0;
    std::uint64_t symlink_count = 0;
    std::uint64_t error_count = 0;
    bool cancelled = false;
    std::uint64_t other_filesystems = 0;  // rows skipped as other, kernel or network file systems
    std::uint64_t excluded_entries = 0;   // rows skipped by an exclusion
    std::uint64_t uncounted_links = 0;    // file paths whose file was counted at another path
    friend bool operator==(const ScanSummary&, const ScanSummary&) = default;
};

// Errors of the engine's entry points.
struct EngineError {
    enum class Kind : std::uint8_t { metadata, invalid_node, too_large };
    Kind kind = Kind::metadata;
    std::string path;           // metadata: the root path (raw bytes)
    std::string reason;         // metadata: the system's error text, "… (os error N)"
    std::uint32_t node_id = 0;  // invalid_node: the id asked for
    std::uint64_t limit = 0;    // too_large: the bytes of paths and names an answer may hold

    static EngineError metadata(std::string path, std::string reason);
    static EngineError invalid_node(std::uint32_t id);
    static EngineError too_large(std::uint64_t limit);
    // "failed to read metadata for {path}: {reason}", "invalid node id {id}" or
    // "the answer would hold more than {limit} bytes of paths and names; …".
    std::string text() const;
    friend bool operator==(const EngineError&, const EngineError&) = default;
};

}  // namespace corvane

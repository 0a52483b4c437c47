// The in-memory result of one scan: a compact arena of nodes addressed by 32-bit ids.
//
// Shape (a million entries must stay small and fast to build):
//  - names live in one chunked byte arena (offset + length per node), never a string per node;
//  - a directory's children are a contiguous id range (first child + count): the walker records
//    one directory's entries consecutively, so the range is also the listing order;
//  - storage grows in fixed chunks, so growing never copies what is stored;
//  - fields are stored once: a file's aggregate is its own size; only directories keep counts
//    and an own allocated size.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/records/records.hpp"
#include "core/tree/tree_errors.hpp"

namespace corvane {

// What a scan notes about some entries beyond their sizes (bits of a mask).
namespace node_mark {
inline constexpr std::uint8_t read_error = 1;          // could not be listed, or not completely
// Recorded but not entered, and why (at most one of these four):
inline constexpr std::uint8_t other_filesystem = 2;    // on another file system than the root's
inline constexpr std::uint8_t kernel_filesystem = 4;   // a kernel file system (proc, sysfs, …)
inline constexpr std::uint8_t network_filesystem = 8;  // a network or user-space file system
inline constexpr std::uint8_t excluded = 16;           // matched an exclusion: no size, nothing below
inline constexpr std::uint8_t skipped = other_filesystem | kernel_filesystem | network_filesystem | excluded;
inline constexpr std::uint8_t unfinished = 32;                // a cancelled walk stopped before this folder was done
// Set by the tree itself on a folder that, or a folder below which, could not be read completely
// (marked read_error, or holding an entry error), up to the root: kept when marking, so it costs
// only the errors' ancestors.
inline constexpr std::uint8_t incomplete_below = 64;
}  // namespace node_mark

// The reason a node_mark mask records, or none.
SkipReason skip_reason_of(std::uint8_t marks);
// The mark of a reason (0 for none).
std::uint8_t mark_of(SkipReason reason);

// One path of a file whose link count is not 1 (several hard links, or a count the walk could not
// know without opening the file), kept beside the tree: most files have one link and cost nothing.
struct LinkRecord {
    std::uint64_t device = 0;  // the file's identity: device and inode (volume and file id)
    std::uint64_t inode = 0;
    std::uint32_t count = 0;   // the file's number of links; 0 where unknown
    std::optional<std::uint32_t> link_of{};  // set when this path is not counted: the counted path
    friend bool operator==(const LinkRecord&, const LinkRecord&) = default;
};

// A file's identity whatever path names it (device and inode; volume and file id), and the node
// id of the first path met of each such file: the key by which a linked file counts once.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
struct FileIdentityHash {
    std::size_t operator()(const FileIdentity& k) const noexcept {
        return std::hash<std::uint64_t>{}(k.inode * 0x9E3779B97F4A7C15ull ^ k.device);
    }
};
using FirstPaths = std::unordered_map<FileIdentity, std::uint32_t, FileIdentityHash>;

// A read-only view of one node, valid while the tree lives.
struct NodeView {
    std::uint32_t id = 0;
    NodeKind kind = NodeKind::file;
    std::string_view name;                 // raw bytes
    std::optional<std::uint32_t> parent;   // absent for the root only
    std::uint32_t first_child = 0;         // children are ids [first_child, first_child + child_count)
    std::uint32_t child_count = 0;
    std::uint64_t own_logical_bytes = 0;
    std::uint64_t logical_bytes = 0;       // aggregated
    std::optional<std::uint64_t> own_allocated_bytes;
    std::optional<std::uint64_t> allocated_bytes;  // aggregated
    std::uint64_t file_count = 0;
    std::uint64_t directory_count = 0;
    std::uint64_t symlink_count = 0;
};

class ScanTree {
public:
    static constexpr std::uint32_t root_id = 0;

    explicit ScanTree(std::string root);
    ScanTree(ScanTree&&) noexcept;
    ScanTree& operator=(ScanTree&&) noexcept;
    ScanTree(const ScanTree&) = delete;
    ScanTree& operator=(const ScanTree&) = delete;
    ~ScanTree();

    // Appends a node and, when a parent is given, makes it the parent's next child.
    // A parent's children must be pushed consecutively (the walker lists one directory at a
    // time); pushing a child of another parent in between is a programming error.
    std::uint32_t push_node(std::string_view name, std::optional<std::uint32_t> parent, NodeKind kind,
                            std::uint64_t own_logical_bytes, std::optional<std::uint64_t> own_allocated_bytes);
    // For sources that deliver entries depth-first (a scan file): appends a node under any
    // earlier directory, without the consecutive-children rule. arrange() must follow before the
    // tree is finalised or read.
    std::uint32_t append_node(std::string_view name, std::uint32_t parent, NodeKind kind,
                              std::uint64_t own_logical_bytes, std::optional<std::uint64_t> own_allocated_bytes);
    // Renumbers appended nodes into the walker's order (a directory's children consecutive, then
    // each subdirectory's subtree in turn), keeping each directory's children in arrival order.
    // A tree built by push_node is already in that order and stays as it is.
    void arrange();
    // Recomputes one directory's aggregates from its (final) children; idempotent; no-op otherwise.
    void finalize_directory(std::uint32_t id);
    // finalize_directory over every node in descending id order.
    void finalize_all();
    // Records an error about an entry known by its path (raw bytes). When `path` is the path of
    // the node marked read_error just before (a walk marks a folder it cannot read, then records
    // why), the error is kept as that node's, its path joined again when asked; any other path is
    // kept as given.
    void add_error(std::string path, std::string message);
    // Records an error about node `id`: a folder that could not be read, or not completely.
    void add_node_error(std::uint32_t id, std::string_view message);
    // Records an error about an entry of the folder `folder` that has no node of its own (an entry
    // that could not be read at all); the folder and its ancestors are then incomplete_below.
    void add_entry_error(std::uint32_t folder, std::string_view name, std::string_view message);
    void set_cancelled(bool cancelled) { cancelled_ = cancelled; }
    // Adds mark bits; read_error also marks the node and its ancestors incomplete_below (the
    // node's parent must be set, as push_node and append_node set it).
    void add_mark(std::uint32_t id, std::uint8_t mark);
    // The node_mark bits of a node; 0 for most.
    std::uint8_t marks(std::uint32_t id) const;
    SkipReason skip_reason(std::uint32_t id) const { return skip_reason_of(marks(id)); }
    // The type of the file system a node skipped as another file system is on ("tmpfs", "nfs4").
    void set_filesystem_type(std::uint32_t id, std::string_view type);
    std::optional<std::string_view> filesystem_type(std::uint32_t id) const;

    // Hard links. A record is kept for a file path whose count is not the tree's default; a
    // record with `link_of` makes the node an uncounted path: it shows its own size but adds
    // nothing to its folders (finalize_directory leaves it out).
    void set_link(std::uint32_t id, const LinkRecord& record);
    const LinkRecord* link(std::uint32_t id) const;
    // The link count shown for a node: its record's, 1 for a directory, 0 for a link not
    // followed (never asked), otherwise the default (1; 0 where the walk cannot know counts).
    std::uint32_t link_count(std::uint32_t id) const;
    void set_default_link_count(std::uint32_t count) { default_link_count_ = count; }
    std::uint32_t default_link_count() const { return default_link_count_; }
    // True when the node is a path of a file counted at another path.
    bool uncounted(std::uint32_t id) const;
    // Gives every link record after the first of its file (in id order, the walk's order) a
    // `link_of` to that first one, clearing any other; directories must be finalised afterwards.
    void count_links_once();
    // True when the walk counted each file once (set by whoever built the tree).
    bool links_counted_once() const { return links_counted_once_; }
    void set_links_counted_once(bool once) { links_counted_once_ = once; }
    // Copies what a node carries beside its sizes (marks, file-system type, link record) from
    // another tree's node.
    void copy_extras(std::uint32_t id, const ScanTree& from, std::uint32_t from_id);

    // A read-only copy of the tree as it stands, to browse a walk still running: it shares the
    // nodes and names stored so far (this tree copies a chunk before it changes an item a
    // snapshot holds) and copies the small side tables. The folders in `unfinished` are marked
    // node_mark::unfinished in the copy only.
    ScanTree snapshot(std::span<const std::uint32_t> unfinished);

    const std::string& root() const { return root_; }
    // The root folder's identity as the walk found it when it began: what an action on the scan's
    // items checks the root against, so that a root swapped since then is never acted in. None
    // for a tree read from a scan file.
    const std::optional<FileIdentity>& root_identity() const { return root_identity_; }
    void set_root_identity(const FileIdentity& identity) { root_identity_ = identity; }
    bool cancelled() const { return cancelled_; }
    std::size_t size() const;
    bool valid(std::uint32_t id) const { return id < size(); }
    // Precondition: valid(id).
    NodeView node(std::uint32_t id) const;
    NodeKind kind(std::uint32_t id) const;
    std::string_view name(std::uint32_t id) const;
    std::uint64_t logical_bytes(std::uint32_t id) const;
    std::optional<std::uint64_t> allocated_bytes(std::uint32_t id) const;
    // The errors in the order recorded (a walk records them in walk order, a scan file in the
    // file's), each made whole (its path joined) when read.
    ErrorList errors() const { return ErrorList(*this); }
    std::size_t error_count() const;
    // Preconditions: index < error_count().
    ErrorSite error_site(std::size_t index) const;
    EntryError error(std::size_t index) const;

    // The root path joined with the raw names of the ancestors below the root and of the node,
    // one separator ('/', '\\' on Windows) between components (none added after a root that ends
    // in one).
    std::expected<std::string, EngineError> node_path(std::uint32_t id) const;
    ScanSummary summary() const;

    // Bytes held by the tree (nodes, directory records, name arena, marks, errors); for measurements.
    std::size_t memory_bytes() const;

private:
    struct Storage;
    // Marks `id` and its ancestors incomplete_below.
    void mark_incomplete_below(std::uint32_t id);
    std::string root_;
    std::optional<FileIdentity> root_identity_;
    bool cancelled_ = false;
    bool links_counted_once_ = false;
    std::uint32_t default_link_count_ = 1;
    std::unique_ptr<Storage> storage_;
};

}  // namespace corvane

/*
 * Builds a tree in flat chunked arrays, where a node's id is its index, and sums sizes and counts
 * upward. Nodes arrive through push_node, which demands that a directory's children come one after
 * another, or through append_node in looser order, after which arrange must renumber them before
 * child ranges can be read. Directory totals need finalize_all, which relies on children having
 * higher ids than their parent; count_links_once belongs before it, since it decides which paths
 * add nothing. Marks, links and errors are keyed by id beside the nodes, so renumbering reaches
 * them too.
 */
#include "core/tree/tree.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/tree/chunked.hpp"
#include "core/tree/error_store.hpp"
#include "core/platform/platform_path.hpp"
#include "core/records/saturating.hpp"

namespace corvane {
namespace {

// Both functions that add nodes stop at this many, so the highest id is one less and can never be
// mistaken for this value.
constexpr std::uint32_t no_parent = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t no_directory = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t no_node = std::numeric_limits<std::uint32_t>::max();

// One node in 32 bytes. A file's, symlink's or other entry's aggregates are its own values; only
// a directory points at a DirRecord with its children and counts.
struct Node {
    std::uint64_t logical;    // aggregated (own for non-directories)
    std::uint64_t allocated;  // aggregated; meaningful when has_allocated
    std::uint64_t packed;     // name position and length, kind, flags (below)
    std::uint32_t parent;
    std::uint32_t directory;  // index of the DirRecord, or no_directory
};
// Three 8-byte and two 4-byte fields leave no padding; 2^16 nodes of 32 bytes fill a chunk of
// exactly 2 MiB.
static_assert(sizeof(Node) == 32);

// packed: bits 0-42 name position in the arena, 43 an uncounted path of a hard-linked file,
// 44-59 name length, 60-61 kind, 62 allocated present, 63 own allocated present (directories).
constexpr unsigned length_shift = 44, kind_shift = 60;
constexpr std::uint64_t uncounted_bit = std::uint64_t{1} << 43;
// The low 43 bits. Without the mask, the uncounted bit, the length and the flags would be read as
// part of the name's position.
constexpr std::uint64_t position_mask = uncounted_bit - 1;
constexpr std::uint64_t has_allocated_bit = std::uint64_t{1} << 62;
constexpr std::uint64_t has_own_allocated_bit = std::uint64_t{1} << 63;

// The position must stay below 2^43, the length within 16 bits and the kind within 2, or they run
// into their neighbours. Position 5 with length 3 gives 5 | 3 << 44; the flags start clear and are
// set by the callers.
std::uint64_t pack(std::uint64_t position, std::size_t length, NodeKind kind) {
    return position | (std::uint64_t{length} << length_shift) |
           (std::uint64_t{static_cast<std::uint8_t>(kind)} << kind_shift);
}
std::size_t name_length(std::uint64_t packed) { return (packed >> length_shift) & 0xFFFF; }
NodeKind kind_of(std::uint64_t packed) { return static_cast<NodeKind>((packed >> kind_shift) & 3); }

// A record keeps its index for the life of the tree: arrange moves nodes but not these, and a
// moved node takes its directory index along.
struct DirRecord {
    // Meaningful only when child_count is not 0. After append_node it holds the right id only once
    // arrange has run.
    std::uint32_t first_child;
    std::uint32_t child_count;
    // Kept apart from the node's aggregate, so that finalize_directory can start again from it and
    // a second run adds nothing twice.
    std::uint64_t own_logical;
    std::uint64_t own_allocated;  // meaningful when the node's has_own_allocated bit is set
    std::uint64_t file_count;
    std::uint64_t directory_count;
    std::uint64_t symlink_count;
};

struct Counts {
    std::uint64_t files = 0, directories = 0, symlinks = 0;
};

// A kind other than these three gives three zeros, so such an entry adds its bytes to its
// directory but no count.
Counts counts_of_kind(NodeKind kind) {
    return {kind == NodeKind::file ? 1u : 0u, kind == NodeKind::directory ? 1u : 0u, kind == NodeKind::symlink ? 1u : 0u};
}

// Appends a new node (and a directory's record) at the end of the tree's arrays; the caller has
// checked the limits and linked it to its parent.
template <class Nodes, class Dirs>
void append_record(Nodes& nodes, Dirs& dirs, std::uint64_t name_position, std::string_view name, std::uint32_t parent,
                   NodeKind kind, std::uint64_t own_logical_bytes, std::optional<std::uint64_t> own_allocated_bytes) {
    Node node{own_logical_bytes, own_allocated_bytes.value_or(0), pack(name_position, name.size(), kind), parent,
              no_directory};
    if (own_allocated_bytes) node.packed |= has_allocated_bit;
    if (kind == NodeKind::directory) {
        node.directory = static_cast<std::uint32_t>(dirs.size());
        if (own_allocated_bytes) node.packed |= has_own_allocated_bit;
        // The directory count starts at 1 because a directory counts itself, as it does in
        // finalize_directory.
        dirs.push_back(DirRecord{0, 0, own_logical_bytes, own_allocated_bytes.value_or(0), 0, 1, 0});
    }
    nodes.push_back(node);
}

std::optional<std::uint64_t> optional_if(bool present, std::uint64_t value) {
    return present ? std::optional(value) : std::nullopt;
}

// Adds one path component as node paths join them: one separator, none after one already there.
void append_component(std::string& path, std::string_view name) {
    // With '/' as the separator, "/" and "usr" give "/usr", and "/usr" and "lib" give "/usr/lib".
    // An empty path gets no separator, so it stays relative.
    if (!path.empty() && !is_path_separator(path.back())) path += path_separator;
    path += name;
}

}  // namespace

struct ScanTree::Storage {
    detail::ChunkedArray<Node, 16> nodes;      // 2 MiB chunks
    detail::ChunkedArray<DirRecord, 14> dirs;  // 768 KiB chunks
    detail::NameArena names;
    std::unordered_map<std::uint32_t, std::uint8_t> marks;  // few: unreadable and skipped entries
    std::unordered_map<std::uint32_t, std::string> filesystem_types;  // of the skipped mounts
    std::unordered_map<std::uint32_t, LinkRecord> links;  // paths of files with several links
    // Kept in step by set_link, so that summary need not walk the links.
    std::size_t uncounted = 0;                             // links holding a link_of
    detail::ErrorStore errors;
    std::uint32_t last_unreadable = no_node;  // the node just marked read_error, until an error by path

    // For a directory these are the totals of its last finalize_directory; before that it counts
    // only itself.
    Counts counts(const Node& node) const {
        if (node.directory == no_directory) return counts_of_kind(kind_of(node.packed));
        const DirRecord& d = dirs[node.directory];
        return {d.file_count, d.directory_count, d.symlink_count};
    }
};

// Storage is complete only in this source file, so the constructor, the moves and the destructor,
// which need its full type, are defined here.
ScanTree::ScanTree(std::string root) : root_(std::move(root)), storage_(std::make_unique<Storage>()) {}
ScanTree::ScanTree(ScanTree&&) noexcept = default;
ScanTree& ScanTree::operator=(ScanTree&&) noexcept = default;
ScanTree::~ScanTree() = default;

// A moved-from tree has no storage and counts as empty.
std::size_t ScanTree::size() const { return storage_ ? storage_->nodes.size() : 0; }

std::uint32_t ScanTree::push_node(std::string_view name, std::optional<std::uint32_t> parent, NodeKind kind,
                                  std::uint64_t own_logical_bytes, std::optional<std::uint64_t> own_allocated_bytes) {
    Storage& s = *storage_;
    if (s.nodes.size() >= no_parent) throw std::length_error("a tree holds at most 2^32 - 1 nodes");
    if (name.size() > detail::NameArena::max_name) throw std::length_error("node name longer than 65535 bytes");
    auto id = static_cast<std::uint32_t>(s.nodes.size());
    // The first node gets id 0 and must come without a parent, and every later one must name its
    // parent; both mistakes make the two sides equal.
    if (parent.has_value() == (id == root_id)) throw std::logic_error("only the root node has no parent");
    if (parent) {
        if (*parent >= id || s.nodes[*parent].directory == no_directory) {
            throw std::logic_error("a node's parent must be an earlier directory");
        }
        // A snapshot may share this chunk, so the record is reached through mutable_at, which
        // copies the chunk first and leaves the snapshot's child count as it was.
        DirRecord& d = s.dirs.mutable_at(s.nodes[*parent].directory);
        if (d.child_count == 0) {
            // The range is first_child and a count alone, so it can describe only neighbouring
            // ids: with first child 5 and three children, the next one must get id 8. A directory
            // whose range was interrupted by other nodes can take no more.
            d.first_child = id;
        } else if (d.first_child + d.child_count != id) {
            throw std::logic_error("a directory's children must be pushed consecutively");
        }
        ++d.child_count;
    }
    append_record(s.nodes, s.dirs, s.names.append(name), name, parent.value_or(no_parent), kind, own_logical_bytes,
                  own_allocated_bytes);
    return id;
}

std::uint32_t ScanTree::append_node(std::string_view name, std::uint32_t parent, NodeKind kind,
                                    std::uint64_t own_logical_bytes, std::optional<std::uint64_t> own_allocated_bytes) {
    Storage& s = *storage_;
    if (s.nodes.size() >= no_parent) throw std::length_error("a tree holds at most 2^32 - 1 nodes");
    if (name.size() > detail::NameArena::max_name) throw std::length_error("node name longer than 65535 bytes");
    auto id = static_cast<std::uint32_t>(s.nodes.size());
    if (parent >= id || s.nodes[parent].directory == no_directory) {
        throw std::logic_error("a node's parent must be an earlier directory");
    }
    // Only the count is kept here, since the children of several directories may arrive mixed.
    // Until arrange has set first_child, the child range must not be read.
    ++s.dirs.mutable_at(s.nodes[parent].directory).child_count;
    append_record(s.nodes, s.dirs, s.names.append(name), name, parent, kind, own_logical_bytes, own_allocated_bytes);
    return id;
}

void ScanTree::arrange() {
    Storage& s = *storage_;
    const std::size_t n = s.nodes.size();
    // Past this point there is a second node, whose parent had to be a directory; so the root is a
    // directory and owns record 0.
    if (n <= 1) return;
    // Directory records are numbered in arrival order, like their nodes. The walker's order
    // gives each directory's children consecutive ids when the directory's turn comes, depth-first
    // over directories; so first the turn of every directory, from the subdirectories of each.
    const std::size_t dir_count = s.dirs.size();
    // Entry 0, the root's, keeps no_directory and is never used as an index: the loops over
    // parents start at 1.
    std::vector<std::uint32_t> parent_dir(dir_count, no_directory);
    for (std::uint32_t id = 1; id < n; ++id) {
        const Node& node = s.nodes[id];
        if (node.directory != no_directory) parent_dir[node.directory] = s.nodes[node.parent].directory;
    }
    // Subdirectory records grouped by their parent's record, in arrival order.
    std::vector<std::uint32_t> sub_start(dir_count + 1, 0);
    // Each count goes one place up, so that the running sum turns it into a start. With records 1
    // and 3 under record 0, and record 2 under record 1, the sums are 0, 2, 3, 3, 3 and subdirs
    // becomes 1, 3, 2.
    for (std::size_t d = 1; d < dir_count; ++d) ++sub_start[parent_dir[d] + 1];
    for (std::size_t d = 0; d < dir_count; ++d) sub_start[d + 1] += sub_start[d];
    std::vector<std::uint32_t> subdirs(dir_count > 0 ? dir_count - 1 : 0);
    {
        std::vector<std::uint32_t> cursor(sub_start.begin(), sub_start.end() - 1);
        // The cursors are a copy of the starts because sub_start is needed unchanged below to find
        // each group's bounds.
        for (std::uint32_t d = 1; d < dir_count; ++d) subdirs[cursor[parent_dir[d]]++] = d;
    }
    // Each directory's first child in the walker's order.
    std::uint32_t next = 1;
    // A stack of its own instead of recursion, so a very deep tree cannot exhaust the call stack.
    std::vector<std::uint32_t> pending{s.nodes[root_id].directory};
    while (!pending.empty()) {
        const std::uint32_t d = pending.back();
        pending.pop_back();
        // All children of a directory get their places at once, before any subdirectory's
        // children. If record 0 has 3 children, its range starts at 1 and the next directory's at
        // 4. An empty directory gets a start too, but takes no ids.
        s.dirs.mutable_at(d).first_child = next;
        next += s.dirs[d].child_count;
        // Pushed last to first, so the earliest subdirectory is popped next and its whole subtree
        // is numbered before its sibling's.
        for (std::uint32_t k = sub_start[d + 1]; k-- > sub_start[d];) pending.push_back(subdirs[k]);
    }
    // The new id of every node: its directory's next free place, in arrival order; a parent
    // arrives before its children, so its new id is known when theirs is.
    // In chunk memory, so that for a large tree it too costs a fault per huge page.
    const std::size_t id_bytes = n * sizeof(std::uint32_t);
    const bool huge = id_bytes > detail::huge_page_bytes;
    // Rounds up to whole huge pages: two and a half pages of ids take three. Smaller tables ask
    // for just their own bytes.
    const std::size_t whole_pages = (id_bytes + detail::huge_page_bytes - 1) / detail::huge_page_bytes;
    const detail::ChunkBytes id_memory = detail::allocate_chunk(huge ? whole_pages * detail::huge_page_bytes : id_bytes, huge);
    auto* const new_id = reinterpret_cast<std::uint32_t*>(id_memory.get());
    // Set by hand because the loop below starts at 1 and looks up the root's new id for its
    // children.
    new_id[root_id] = root_id;
    {
        std::vector<std::uint32_t> cursor(dir_count);
        for (std::size_t d = 0; d < dir_count; ++d) cursor[d] = s.dirs[d].first_child;
        for (std::uint32_t id = 1; id < n; ++id) {
            Node& node = s.nodes.mutable_at(id);
            // The parent is still an old id here and the nodes still lie in their old places, so
            // the lookup must come before the parent is rewritten in the next step.
            new_id[id] = cursor[s.nodes[node.parent].directory]++;
            node.parent = new_id[node.parent];
        }
    }
    if (!s.marks.empty()) {
        // Filled into a new map, since changing keys in place could overwrite an entry whose old
        // id equals another's new one.
        std::unordered_map<std::uint32_t, std::uint8_t> moved;
        for (const auto& [id, mark] : s.marks) moved.emplace(new_id[id], mark);
        s.marks = std::move(moved);
    }
    if (!s.filesystem_types.empty()) {
        std::unordered_map<std::uint32_t, std::string> moved;
        for (auto& [id, type] : s.filesystem_types) moved.emplace(new_id[id], std::move(type));
        s.filesystem_types = std::move(moved);
    }
    if (!s.links.empty()) {
        std::unordered_map<std::uint32_t, LinkRecord> moved;
        for (auto& [id, record] : s.links) {
            // The record names another node by id, so its value needs the new number as well as
            // its key.
            if (record.link_of) record.link_of = new_id[*record.link_of];
            moved.emplace(new_id[id], record);
        }
        s.links = std::move(moved);
    }
    // This and the steps above must finish before the nodes are moved, because the moving loop
    // uses up new_id and leaves it as the identity.
    s.errors.renumber(new_id);
    if (s.last_unreadable != no_node) s.last_unreadable = new_id[s.last_unreadable];
    // Moves every node to its new place by following the permutation's cycles.
    for (std::size_t i = 0; i < n; ++i) {
        // Each swap puts one node in its final place, so fewer than n swaps are made and no second
        // array of nodes is needed. With new_id 0, 2, 3, 1, place 1 first sends its node to 2,
        // then the one it received to 3, and is then left holding its own.
        while (new_id[i] != i) {
            const std::uint32_t j = new_id[i];
            std::swap(s.nodes.mutable_at(i), s.nodes.mutable_at(j));
            std::swap(new_id[i], new_id[j]);
        }
    }
}

// Do not pass incomplete_below here: it would be set without the ancestors, and
// mark_incomplete_below would later stop too early.
void ScanTree::add_mark(std::uint32_t id, std::uint8_t mark) {
    storage_->marks[id] |= mark;
    if (mark & node_mark::read_error) {
        // Remembered so that add_error, called next with this node's path, can store the error by
        // id instead of keeping the path text.
        storage_->last_unreadable = id;
        mark_incomplete_below(id);
    }
}

void ScanTree::mark_incomplete_below(std::uint32_t id) {
    // Stops at the first folder marked already: its ancestors are too.
    for (std::uint32_t at = id; at != no_parent; at = storage_->nodes[at].parent) {
        std::uint8_t& marks = storage_->marks[at];
        if (marks & node_mark::incomplete_below) return;
        marks |= node_mark::incomplete_below;
    }
}

std::uint8_t ScanTree::marks(std::uint32_t id) const {
    if (!storage_ || storage_->marks.empty()) return 0;
    auto it = storage_->marks.find(id);
    return it == storage_->marks.end() ? 0 : it->second;
}

SkipReason skip_reason_of(std::uint8_t marks) {
    // Several marks may be set at once; the order of these tests decides which reason is reported,
    // with an exclusion before any filesystem.
    if (marks & node_mark::excluded) return SkipReason::excluded;
    if (marks & node_mark::kernel_filesystem) return SkipReason::kernel_filesystem;
    if (marks & node_mark::network_filesystem) return SkipReason::network_filesystem;
    if (marks & node_mark::other_filesystem) return SkipReason::other_filesystem;
    return SkipReason::none;
}

std::uint8_t mark_of(SkipReason reason) {
    switch (reason) {
        case SkipReason::none: return 0;
        case SkipReason::other_filesystem: return node_mark::other_filesystem;
        case SkipReason::kernel_filesystem: return node_mark::kernel_filesystem;
        case SkipReason::network_filesystem: return node_mark::network_filesystem;
        case SkipReason::excluded: return node_mark::excluded;
    }
    // Reached only for a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new reason is left out.
    return 0;
}

void ScanTree::set_filesystem_type(std::uint32_t id, std::string_view type) {
    storage_->filesystem_types.insert_or_assign(id, std::string(type));
}

std::optional<std::string_view> ScanTree::filesystem_type(std::uint32_t id) const {
    if (!storage_ || storage_->filesystem_types.empty()) return std::nullopt;
    auto it = storage_->filesystem_types.find(id);
    if (it == storage_->filesystem_types.end()) return std::nullopt;
    return std::string_view(it->second);
}

void ScanTree::set_link(std::uint32_t id, const LinkRecord& record) {
    Storage& s = *storage_;
    if (!valid(id)) throw std::logic_error("a link record for a node the tree does not hold");
    auto [it, inserted] = s.links.try_emplace(id, record);
    if (!inserted) {
        // The old record's share is taken off before the new one's is added, so replacing one
        // link_of by another leaves the number unchanged.
        if (it->second.link_of) --s.uncounted;
        it->second = record;
    }
    if (record.link_of) ++s.uncounted;
    Node& node = s.nodes.mutable_at(id);
    // The bit repeats whether link_of is set, so finalize_directory can skip a path without a map
    // lookup. A link_of changed by any way other than set_link would leave bit and counter wrong.
    node.packed = record.link_of ? (node.packed | uncounted_bit) : (node.packed & ~uncounted_bit);
}

// The pointer leads into the map: adding other links leaves it valid, but arrange replaces the
// map, and set_link on the same id changes what it shows.
const LinkRecord* ScanTree::link(std::uint32_t id) const {
    if (!storage_ || storage_->links.empty()) return nullptr;
    auto it = storage_->links.find(id);
    return it == storage_->links.end() ? nullptr : &it->second;
}

std::uint32_t ScanTree::link_count(std::uint32_t id) const {
    // A stored record wins. Without one the number depends on the kind, and only files and other
    // entries get the tree's default.
    if (const LinkRecord* record = link(id)) return record->count;
    switch (kind(id)) {
        case NodeKind::directory: return 1;
        case NodeKind::symlink: return 0;
        default: return default_link_count_;
    }
}

bool ScanTree::uncounted(std::uint32_t id) const { return (storage_->nodes[id].packed & uncounted_bit) != 0; }


// Directory totals are not touched here, so they must be computed afterwards. A later arrange
// carries link_of over to the new ids but does not choose the counted paths again.
void ScanTree::count_links_once() {
    Storage& s = *storage_;
    std::vector<std::uint32_t> ids;
    ids.reserve(s.links.size());
    for (const auto& [id, record] : s.links) ids.push_back(id);
    // The map's order is unspecified; sorting makes the lowest id of each file the counted path,
    // the same on every run. If ids 4, 9 and 12 share device and inode, 4 is counted and the
    // others get link_of 4.
    std::sort(ids.begin(), ids.end());
    FirstPaths first;
    first.reserve(ids.size());
    for (const std::uint32_t id : ids) {
        // A copy, because set_link must still find the old link_of in the map to keep the
        // uncounted number right.
        LinkRecord record = s.links.at(id);
        auto [it, inserted] = first.try_emplace(FileIdentity{record.device, record.inode}, id);
        record.link_of = inserted ? std::nullopt : std::optional(it->second);
        set_link(id, record);
    }
    links_counted_once_ = true;
}

void ScanTree::copy_extras(std::uint32_t id, const ScanTree& from, std::uint32_t from_id) {
    // incomplete_below is the other tree's; read_error and entry errors give it again here.
    const auto marks = static_cast<std::uint8_t>(from.marks(from_id) & ~node_mark::incomplete_below);
    // Goes through add_mark so that a read_error marks this tree's own ancestors; the node must
    // therefore already be linked to its parent here.
    if (marks != 0) add_mark(id, marks);
    if (auto type = from.filesystem_type(from_id)) set_filesystem_type(id, *type);
    if (const LinkRecord* record = from.link(from_id)) {
        LinkRecord copy = *record;
        copy.link_of.reset();  // ids differ between the trees: count_links_once gives them again
        set_link(id, copy);
    }
}

// Not const, since share() also marks this tree's chunks, which makes its later changes copy them
// first. The maps and errors are copied in full, so the cost grows with them and hardly with the
// number of nodes.
ScanTree ScanTree::snapshot(std::span<const std::uint32_t> unfinished) {
    Storage& s = *storage_;
    ScanTree copy(root_);
    copy.root_identity_ = root_identity_;
    copy.cancelled_ = cancelled_;
    copy.links_counted_once_ = links_counted_once_;
    copy.default_link_count_ = default_link_count_;
    Storage& c = *copy.storage_;
    c.nodes = s.nodes.share();
    c.dirs = s.dirs.share();
    c.names = s.names.share();
    c.marks = s.marks;
    // Set in the copy only; the tree being built keeps its marks as they are.
    for (const std::uint32_t id : unfinished) c.marks[id] |= node_mark::unfinished;
    c.filesystem_types = s.filesystem_types;
    c.links = s.links;
    c.uncounted = s.uncounted;
    c.errors = s.errors.copy();
    return copy;
}

// Adds up direct children only, so subdirectories must be finalized first. A directory of 4096 own
// bytes with files of 100 and 50 and a subdirectory totalling 5000 bytes and 2 files gets 9246
// bytes, 4 files and 2 directories. Unknown ids and other kinds are left alone.
void ScanTree::finalize_directory(std::uint32_t id) {
    if (!valid(id)) return;
    Storage& s = *storage_;
    const Node& read = s.nodes[id];
    if (read.directory == no_directory) return;
    const DirRecord& d = s.dirs[read.directory];
    std::uint64_t logical = d.own_logical;
    std::optional<std::uint64_t> allocated = optional_if(read.packed & has_own_allocated_bit, d.own_allocated);
    Counts total{0, 1, 0};
    for (std::uint32_t child = d.first_child, end = d.first_child + d.child_count; child < end; ++child) {
        const Node& c = s.nodes[child];
        // Leaves out the bytes and the file count alike, so a file with several paths counts once
        // in every directory above them.
        if (c.packed & uncounted_bit) continue;  // its file counts at another path
        logical = saturating_add(logical, c.logical);
        allocated = combine_optional(allocated, optional_if(c.packed & has_allocated_bit, c.allocated));
        Counts counts = s.counts(c);
        total.files = saturating_add(total.files, counts.files);
        total.directories = saturating_add(total.directories, counts.directories);
        total.symlinks = saturating_add(total.symlinks, counts.symlinks);
    }
    // Fetched for writing only after all reading is done: mutable_at may replace the chunk, after
    // which read and d could refer to the old one. From here on only node and record are used.
    Node& node = s.nodes.mutable_at(id);
    node.logical = logical;
    node.allocated = allocated.value_or(0);
    // The flag is cleared too, since an earlier run may have set it; the stored 0 then means
    // unknown, not empty.
    node.packed = allocated ? (node.packed | has_allocated_bit) : (node.packed & ~has_allocated_bit);
    DirRecord& record = s.dirs.mutable_at(node.directory);
    record.file_count = total.files;
    record.directory_count = total.directories;
    record.symlink_count = total.symlinks;
}

void ScanTree::finalize_all() {
    // Counts down so that every child is done before its parent. The test comes before the
    // decrement takes effect, so id 0 is included and an empty tree does nothing.
    for (std::size_t id = size(); id-- > 0;) finalize_directory(static_cast<std::uint32_t>(id));
}

void ScanTree::add_error(std::string path, std::string message) {
    // Cleared whatever follows, so a mark is matched with the next error by path at most. The path
    // is compared as well, since that error may concern something else.
    const std::uint32_t unreadable = std::exchange(storage_->last_unreadable, no_node);
    if (unreadable != no_node && node_path(unreadable) == path) {
        add_node_error(unreadable, message);
    } else {
        storage_->errors.add_path(std::move(path), message);
    }
}

void ScanTree::add_node_error(std::uint32_t id, std::string_view message) {
    if (!valid(id)) throw std::logic_error("an error about a node the tree does not hold");
    storage_->errors.add_node(id, message);
}

void ScanTree::add_entry_error(std::uint32_t folder, std::string_view name, std::string_view message) {
    if (!valid(folder) || storage_->nodes[folder].directory == no_directory)
        throw std::logic_error("an entry's error must name a folder of the tree");
    if (name.size() > detail::NameArena::max_name) throw std::length_error("entry name longer than 65535 bytes");
    // The entry has no node, but its name goes into the same arena; the record keeps the place and
    // length that error_site needs to read it back.
    storage_->errors.add_entry(folder, storage_->names.append(name), static_cast<std::uint16_t>(name.size()), message);
    mark_incomplete_below(folder);
}

std::size_t ScanTree::error_count() const { return storage_ ? storage_->errors.size() : 0; }

// The index must be below error_count(). The texts are views into this tree, and a path's view may
// end when another error is added by path. For an error by path the node field is just 0 and means
// nothing.
ErrorSite ScanTree::error_site(std::size_t index) const {
    const detail::ErrorStore& errors = storage_->errors;
    const detail::ErrorStore::Record& record = errors[index];
    ErrorSite site{record.kind, record.node, {}, errors.message(record)};
    if (record.kind == ErrorSite::Kind::entry) site.name = storage_->names.get(record.text, record.name_length);
    if (record.kind == ErrorSite::Kind::path) site.name = errors.path(record);
    return site;
}

EntryError ScanTree::error(std::size_t index) const {
    const ErrorSite site = error_site(index);
    EntryError error{std::string(site.kind == ErrorSite::Kind::path ? site.name : std::string_view()), std::string(site.message)};
    if (site.kind != ErrorSite::Kind::path) {
        // The id was checked when the error was added and renumbered by arrange, so value() finds
        // a path here.
        error.path = node_path(site.node).value();
        if (site.kind == ErrorSite::Kind::entry) append_component(error.path, site.name);
    }
    return error;
}

// The id is not checked, so callers must pass a valid one. The view holds numbers as they are now,
// while its name points into the arena.
NodeView ScanTree::node(std::uint32_t id) const {
    const Storage& s = *storage_;
    const Node& n = s.nodes[id];
    NodeView view;
    view.id = id;
    view.kind = kind_of(n.packed);
    view.name = s.names.get(n.packed & position_mask, name_length(n.packed));
    if (n.parent != no_parent) view.parent = n.parent;
    view.logical_bytes = n.logical;
    view.allocated_bytes = optional_if(n.packed & has_allocated_bit, n.allocated);
    Counts counts = s.counts(n);
    view.file_count = counts.files;
    view.directory_count = counts.directories;
    view.symlink_count = counts.symlinks;
    if (n.directory == no_directory) {
        // Other kinds have no record, and their aggregate is their own size.
        view.own_logical_bytes = n.logical;
        view.own_allocated_bytes = view.allocated_bytes;
    } else {
        const DirRecord& d = s.dirs[n.directory];
        view.first_child = d.first_child;
        view.child_count = d.child_count;
        view.own_logical_bytes = d.own_logical;
        view.own_allocated_bytes = optional_if(n.packed & has_own_allocated_bit, d.own_allocated);
    }
    return view;
}

NodeKind ScanTree::kind(std::uint32_t id) const { return kind_of(storage_->nodes[id].packed); }

std::string_view ScanTree::name(std::uint32_t id) const {
    const Node& n = storage_->nodes[id];
    return storage_->names.get(n.packed & position_mask, name_length(n.packed));
}

std::uint64_t ScanTree::logical_bytes(std::uint32_t id) const { return storage_->nodes[id].logical; }

std::optional<std::uint64_t> ScanTree::allocated_bytes(std::uint32_t id) const {
    const Node& n = storage_->nodes[id];
    return optional_if(n.packed & has_allocated_bit, n.allocated);
}

// Parents have lower ids than their children, so the walk ends at the root. For c in b in a under
// "/data" it collects c, b, a, and reading that backwards gives "/data/a/b/c".
std::expected<std::string, EngineError> ScanTree::node_path(std::uint32_t id) const {
    if (!valid(id)) return std::unexpected(EngineError::invalid_node(id));
    if (id == root_id) return root_;
    // Ids from the node up to (not including) the root; the parent links always lead there.
    std::vector<std::uint32_t> chain;
    for (std::uint32_t at = id; at != root_id; at = storage_->nodes[at].parent) chain.push_back(at);
    std::string path = root_;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) append_component(path, name(*it));
    return path;
}

// Needs a root node, and its sizes and counts are those of the last finalize run.
ScanSummary ScanTree::summary() const {
    NodeView r = node(root_id);
    ScanSummary summary{root_,          r.logical_bytes,  r.allocated_bytes, r.file_count, r.directory_count,
                        r.symlink_count, error_count(), cancelled_};
    for (const auto& [id, marks] : storage_->marks) {
        // Tested first, so an entry that is both excluded and skipped is counted once, as
        // excluded.
        if (marks & node_mark::excluded) {
            ++summary.excluded_entries;
        } else if (marks & node_mark::skipped) {
            ++summary.other_filesystems;
        }
    }
    summary.uncounted_links = storage_->uncounted;
    return summary;
}

// An estimate: chunks count in full even when partly filled, and map entries are taken as key,
// value and two pointers each.
std::size_t ScanTree::memory_bytes() const {
    std::size_t bytes = sizeof(*this) + root_.capacity();
    if (storage_) bytes += sizeof(Storage) + storage_->nodes.memory_bytes() + storage_->dirs.memory_bytes() + storage_->names.memory_bytes() +
                              storage_->marks.size() * (sizeof(std::uint32_t) + 2 * sizeof(void*)) +
                              storage_->links.size() * (sizeof(std::uint32_t) + sizeof(LinkRecord) + 2 * sizeof(void*)) +
                              storage_->errors.memory_bytes();
    return bytes;
}

}  // namespace corvane

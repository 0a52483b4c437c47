// What changed between two scans of the same folder: every node of the newer tree matched to the
// node at the same path in the older one (a name under the matched parent), so the two trees'
// node ids need not agree. Built once per pair in one pass over both trees; it holds one id per
// node of each tree and nothing else, and answers every change from the trees themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/tree/tree.hpp"

namespace corvane {

// The totals of a comparison: the logical bytes by which files (anything not a folder) grew or
// appeared and by which they shrank or vanished, a path of a hard-linked file that counts at
// another path adding nothing; and the entries that appeared and vanished, folders included and
// each entry inside a new or vanished folder counted as well. The lists account for them: the
// files that grew or appeared anywhere, and those that shrank, with the entries removed at or
// below the root.
struct ChangeTotals {
    std::uint64_t grew_bytes = 0;
    std::uint64_t shrank_bytes = 0;
    std::uint64_t added = 0;
    std::uint64_t removed = 0;
    friend bool operator==(const ChangeTotals&, const ChangeTotals&) = default;
};

// The change of one node of the newer tree: signed sizes (a new node's is its whole size), as the
// node counts in its tree's totals (0 for a hard link's path that counts at another).
struct NodeChange {
    std::int64_t logical_bytes = 0;
    std::int64_t allocated_bytes = 0;
    bool is_new = false;
    friend bool operator==(const NodeChange&, const NodeChange&) = default;
};

class ChangeIndex {
public:
    // Matches `now` against `base`. The two roots always match each other, whatever their paths
    // (the callers decide whether two roots may be compared). A name matches only an entry of the
    // same sort: a folder a folder, anything else anything else; a file that became a folder
    // vanished and a new one appeared.
    static ChangeIndex build(const ScanTree& now, const ScanTree& base);

    // The node of the older tree at the same path, if any.
    std::optional<std::uint32_t> base_of(std::uint32_t now_id) const;
    // The node of the newer tree at the same path, if any.
    std::optional<std::uint32_t> now_of(std::uint32_t base_id) const;
    const ChangeTotals& totals() const { return totals_; }
    // Precondition: the trees the index was built from, `now_id` valid in `now`.
    NodeChange change(const ScanTree& now, const ScanTree& base, std::uint32_t now_id) const;
    // Bytes the index holds, for measurements.
    std::size_t memory_bytes() const;

private:
    static constexpr std::uint32_t none = 0xFFFF'FFFF;
    void link(std::uint32_t now_id, std::uint32_t base_id);
    void match_children(const ScanTree& now, const ScanTree& base, std::uint32_t now_folder,
                        std::uint32_t base_folder, std::vector<std::uint32_t>& matched_folders);
    void count_totals(const ScanTree& now, const ScanTree& base);

    std::vector<std::uint32_t> base_of_;  // by node id of the newer tree
    std::vector<std::uint32_t> now_of_;   // by node id of the older tree
    ChangeTotals totals_;
};

// One changed entry, as lists of changes show it: its node in either tree (absent on the side
// where it does not exist) and its logical size before and after (0 on an absent side).
struct ChangedEntry {
    std::optional<std::uint32_t> now_id;
    std::optional<std::uint32_t> base_id;
    std::uint64_t before = 0;
    std::uint64_t after = 0;
    std::int64_t change() const;
    friend bool operator==(const ChangedEntry&, const ChangedEntry&) = default;
};

enum class ChangeKind : std::uint8_t {
    grew,     // files present in both that grew
    shrank,   // files present in both that shrank
    added,    // entries that appeared, a new folder as one entry with its whole size
    removed,  // entries that vanished, a vanished folder as one entry
    grew_or_added,  // files that grew or appeared, anywhere
};

// The `limit` entries of that kind with the largest change (by absolute logical bytes), ties by
// the node id (of the newer tree, or the older one for removed entries).
std::vector<ChangedEntry> largest_changes(const ChangeIndex& index, const ScanTree& now, const ScanTree& base,
                                          ChangeKind kind, std::uint64_t limit);

// The entries of the older tree anywhere below `base_folder` that are gone from the newer one,
// each the top of what vanished (its parent is still there), largest first (ties by id): what
// vanished from the folder, wherever inside it. Empty when the folder itself is gone.
std::vector<std::uint32_t> removed_below(const ChangeIndex& index, const ScanTree& base, std::uint32_t base_folder);

}  // namespace corvane

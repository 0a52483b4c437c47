/*
 * Pairs the nodes of two scan trees from the roots down and derives every figure from those pairs.
 * `build` fills two id tables that mirror each other, walking only into folders matched on both
 * sides, and then counts the totals, which needs the pairing to be finished. A node left unpaired
 * is what the rest of the code takes as added or removed. The list functions read the tables
 * through `base_of` and `now_of` and take sizes from the trees, so they must be given the same two
 * trees in the same roles.
 */
#include "core/compare/change_index.hpp"

#include <algorithm>
#include <limits>

#include "core/records/saturating.hpp"

namespace corvane {
namespace {

bool is_folder(const ScanTree& tree, std::uint32_t id) { return tree.kind(id) == NodeKind::directory; }

// Subtracts the smaller from the larger, so the unsigned difference cannot wrap, and cuts it to
// what the signed type holds. 10 to 4 gives -6; the full unsigned range downward gives the negated
// maximum, never the type's minimum.
std::int64_t difference(std::uint64_t after, std::uint64_t before) {
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (after >= before) return static_cast<std::int64_t>(std::min(after - before, most));
    return -static_cast<std::int64_t>(std::min(before - after, most));
}

// What a node adds to its tree's total: nothing for a path of a hard-linked file that counts at
// another path; a folder's own total already leaves such paths out.
std::uint64_t counted_bytes(const ScanTree& tree, std::uint32_t id) {
    return tree.uncounted(id) ? 0 : tree.logical_bytes(id);
}

std::uint64_t counted_allocated(const ScanTree& tree, std::uint32_t id) {
    // An allocated size that is not known counts as 0.
    return tree.uncounted(id) ? 0 : tree.allocated_bytes(id).value_or(0);
}

std::uint64_t magnitude(std::int64_t change) {
    // Adding 1 before the sign is turned keeps the smallest signed value from overflowing: -5
    // becomes 4 and then 5.
    return change < 0 ? static_cast<std::uint64_t>(-(change + 1)) + 1 : static_cast<std::uint64_t>(change);
}

// A folder's children have consecutive ids, from `first` up to but not including `first + count`.
struct Children {
    std::uint32_t first = 0, count = 0;
};

Children children(const ScanTree& tree, std::uint32_t folder) {
    const NodeView view = tree.node(folder);
    return {view.first_child, view.child_count};
}

}  // namespace

std::int64_t ChangedEntry::change() const { return difference(after, before); }

// Writes both directions at once to keep the tables mirrored. Both nodes must still be unpaired,
// or a former partner would go on pointing here.
void ChangeIndex::link(std::uint32_t now_id, std::uint32_t base_id) {
    base_of_[now_id] = base_id;
    now_of_[base_id] = now_id;
}

// Two walks of one folder list most entries in the same order, so the two listings are first
// merged in step, stepping over one entry that appeared or vanished; only when entries are left
// unpaired on both sides (a listing in another order) are those looked up by name.
void ChangeIndex::match_children(const ScanTree& now, const ScanTree& base, std::uint32_t now_folder,
                                 std::uint32_t base_folder, std::vector<std::uint32_t>& matched_folders) {
    const Children ours = children(now, now_folder);
    const Children theirs = children(base, base_folder);
    // Paths need no comparing: the parents are already matched, so name and sort decide.
    const auto pairs = [&](std::uint32_t now_id, std::uint32_t base_id) {
        return now.name(now_id) == base.name(base_id) && is_folder(now, now_id) == is_folder(base, base_id);
    };
    std::uint32_t paired = 0;
    // With a, c, d now and a, b, c, d before, a pairs, then c meets b; the next older entry is c,
    // so b is stepped over and the rest pairs in step.
    for (std::uint32_t i = 0, j = 0; i < ours.count && j < theirs.count;) {
        const std::uint32_t now_id = ours.first + i, base_id = theirs.first + j;
        if (pairs(now_id, base_id)) {
            link(now_id, base_id);
            ++paired, ++i, ++j;
        } else if (j + 1 < theirs.count && pairs(now_id, base_id + 1)) {
            ++j;  // the older entry vanished (or moved: the lookup by name may still find it)
        } else if (i + 1 < ours.count && pairs(now_id + 1, base_id)) {
            ++i;  // the newer entry appeared
        } else {
            // Neither neighbour fits, so both are passed over. With p, q, z against r, s, z this
            // happens twice, and then z pairs.
            ++i, ++j;
        }
    }
    // When one side is fully paired there is nothing left to find, which spares most folders the
    // sort. Now b, a against a, b leaves a over on both sides: b pairs after stepping over the
    // older a, and the lookup then joins the two.
    if (paired < ours.count && paired < theirs.count) {
        std::vector<std::uint32_t> unpaired;
        for (std::uint32_t id = theirs.first; id < theirs.first + theirs.count; ++id)
            if (now_of_[id] == none) unpaired.push_back(id);
        const auto by_name = [&](std::uint32_t a, std::uint32_t b) { return base.name(a) < base.name(b); };
        // The binary search below relies on this order.
        std::ranges::sort(unpaired, by_name);
        for (std::uint32_t now_id = ours.first; now_id < ours.first + ours.count; ++now_id) {
            if (base_of_[now_id] != none) continue;
            const std::string_view name = now.name(now_id);
            auto candidate = std::ranges::lower_bound(unpaired, name, {}, [&](std::uint32_t id) { return base.name(id); });
            // Among equal names (a scan file may hold them) the first one still free.
            for (; candidate != unpaired.end() && base.name(*candidate) == name; ++candidate) {
                // The list is not shortened as entries are taken, so each candidate is tested
                // again. The name alone is not enough either, as a file and a folder may share it.
                if (now_of_[*candidate] == none && pairs(now_id, *candidate)) {
                    link(now_id, *candidate);
                    break;
                }
            }
        }
    }
    // Only matched folders are handed on. What lies inside a new or vanished folder is never
    // visited, stays unpaired, and so is counted entry by entry as added or removed.
    for (std::uint32_t now_id = ours.first; now_id < ours.first + ours.count; ++now_id)
        if (base_of_[now_id] != none && is_folder(now, now_id)) matched_folders.push_back(now_id);
}

// Folders count as entries but not in the bytes, because their sizes already contain their files.
// A new folder with files of 3 and 4 bytes gives 3 added and 7 bytes grown.
void ChangeIndex::count_totals(const ScanTree& now, const ScanTree& base) {
    ChangeTotals totals;
    for (std::uint32_t id = 0; id < now.size(); ++id) {
        const bool file = !is_folder(now, id);
        if (base_of_[id] == none) {
            ++totals.added;
            if (file) totals.grew_bytes = saturating_add(totals.grew_bytes, counted_bytes(now, id));
        } else if (file) {
            const std::int64_t change = difference(counted_bytes(now, id), counted_bytes(base, base_of_[id]));
            if (change > 0) totals.grew_bytes = saturating_add(totals.grew_bytes, magnitude(change));
            else totals.shrank_bytes = saturating_add(totals.shrank_bytes, magnitude(change));
        }
    }
    // Matched files were settled in the first loop, so only what vanished is left here.
    for (std::uint32_t id = 0; id < base.size(); ++id) {
        if (now_of_[id] != none) continue;
        ++totals.removed;
        if (!is_folder(base, id)) totals.shrank_bytes = saturating_add(totals.shrank_bytes, counted_bytes(base, id));
    }
    totals_ = totals;
}

ChangeIndex ChangeIndex::build(const ScanTree& now, const ScanTree& base) {
    ChangeIndex index;
    // Both tables get their full size first, since `link` writes by index without growing them.
    index.base_of_.assign(now.size(), none);
    index.now_of_.assign(base.size(), none);
    // An empty tree has no root to link. All nodes of the other tree then count as added or
    // removed.
    if (now.size() == 0 || base.size() == 0) {
        index.count_totals(now, base);
        return index;
    }
    index.link(ScanTree::root_id, ScanTree::root_id);
    std::vector<std::uint32_t> folders;
    // The roots are linked in any case, but only two folders have children to compare. If one is a
    // file, everything below the other stays unpaired.
    if (is_folder(now, ScanTree::root_id) && is_folder(base, ScanTree::root_id)) folders.push_back(ScanTree::root_id);
    // A list of pending folders instead of recursion, so a deep tree does not use up the call
    // stack. The order is free, as each step touches only the children of its own pair.
    while (!folders.empty()) {
        const std::uint32_t folder = folders.back();
        folders.pop_back();
        index.match_children(now, base, folder, index.base_of_[folder], folders);
    }
    index.count_totals(now, base);
    return index;
}

std::optional<std::uint32_t> ChangeIndex::base_of(std::uint32_t now_id) const {
    // An id out of range gives the same answer as an unpaired one, and the marker `none` never
    // reaches a caller.
    if (now_id >= base_of_.size() || base_of_[now_id] == none) return std::nullopt;
    return base_of_[now_id];
}

std::optional<std::uint32_t> ChangeIndex::now_of(std::uint32_t base_id) const {
    if (base_id >= now_of_.size() || now_of_[base_id] == none) return std::nullopt;
    return now_of_[base_id];
}

// A hard-linked file of 100 bytes that counted at one path before and counts at another now shows
// -100 at the first and +100 at the second, if both paths exist in both trees.
NodeChange ChangeIndex::change(const ScanTree& now, const ScanTree& base, std::uint32_t now_id) const {
    const std::optional<std::uint32_t> before = base_of(now_id);
    const std::uint64_t after = counted_bytes(now, now_id);
    const std::uint64_t allocated_after = counted_allocated(now, now_id);
    if (!before) return {difference(after, 0), difference(allocated_after, 0), true};
    return {difference(after, counted_bytes(base, *before)),
            difference(allocated_after, counted_allocated(base, *before)), false};
}

std::size_t ChangeIndex::memory_bytes() const {
    return sizeof(*this) + (base_of_.capacity() + now_of_.capacity()) * sizeof(std::uint32_t);
}

namespace {

// Keeps the `limit` entries with the largest change, ties by id.
std::vector<ChangedEntry> keep_largest(std::vector<ChangedEntry> entries, std::uint64_t limit) {
    // Removed entries have no newer id and fall back to the older one. They are listed apart from
    // the other kinds, so a tie never compares ids of two trees.
    const auto key = [](const ChangedEntry& entry) { return entry.now_id ? *entry.now_id : entry.base_id.value_or(0); };
    const auto larger = [&](const ChangedEntry& a, const ChangedEntry& b) {
        const std::uint64_t ma = magnitude(a.change()), mb = magnitude(b.change());
        return ma != mb ? ma > mb : key(a) < key(b);
    };
    // The limit may exceed the number of entries; it is cut in 64 bits before the cast, so the
    // sort's middle stays within the list.
    const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(limit, entries.size()));
    // Orders only the part that is kept, which is cheaper than a full sort for a short list.
    std::ranges::partial_sort(entries, entries.begin() + static_cast<std::ptrdiff_t>(kept), larger);
    entries.resize(kept);
    return entries;
}

// Whether the node is the top of what appeared (or vanished): its parent is matched.
template <class Lookup>
bool topmost(const ScanTree& tree, std::uint32_t id, Lookup matched) {
    // A node without a parent is never topmost.
    const auto parent = tree.node(id).parent;
    return parent && matched(*parent);
}

}  // namespace

std::vector<ChangedEntry> largest_changes(const ChangeIndex& index, const ScanTree& now, const ScanTree& base,
                                          ChangeKind kind, std::uint64_t limit) {
    std::vector<ChangedEntry> found;
    if (limit == 0) return found;
    // Handled apart because vanished nodes exist only in the older tree, which the loop below does
    // not visit.
    if (kind == ChangeKind::removed) {
        for (std::uint32_t id = 0; id < base.size(); ++id) {
            if (index.now_of(id) || !topmost(base, id, [&](std::uint32_t p) { return index.now_of(p).has_value(); }))
                continue;
            found.push_back({std::nullopt, id, counted_bytes(base, id), 0});
        }
        return keep_largest(std::move(found), limit);
    }
    for (std::uint32_t id = 0; id < now.size(); ++id) {
        const std::optional<std::uint32_t> before = index.base_of(id);
        const bool file = now.kind(id) != NodeKind::directory;
        const ChangedEntry entry{id, before, before ? counted_bytes(base, *before) : 0, counted_bytes(now, id)};
        bool wanted = false;
        switch (kind) {
            case ChangeKind::grew: wanted = file && before && entry.after > entry.before; break;
            case ChangeKind::shrank: wanted = file && before && entry.after < entry.before; break;
            case ChangeKind::added:
                wanted = !before && topmost(now, id, [&](std::uint32_t p) { return index.base_of(p).has_value(); });
                break;
            // A new file has 0 before, so one comparison covers both cases. A new file of 0 bytes
            // is not listed.
            case ChangeKind::grew_or_added: wanted = file && entry.after > entry.before; break;
            case ChangeKind::removed: break;
        }
        if (wanted) found.push_back(entry);
    }
    return keep_largest(std::move(found), limit);
}

std::vector<std::uint32_t> removed_below(const ChangeIndex& index, const ScanTree& base, std::uint32_t base_folder) {
    std::vector<std::uint32_t> removed;
    // An id that is out of range, not a folder, or itself gone gives an empty list.
    if (!base.valid(base_folder) || base.kind(base_folder) != NodeKind::directory || !index.now_of(base_folder))
        return removed;
    // Down through the folders still there; what vanished is taken whole, without its content.
    std::vector<std::uint32_t> folders{base_folder};
    while (!folders.empty()) {
        const NodeView folder = base.node(folders.back());
        folders.pop_back();
        for (std::uint32_t id = folder.first_child; id < folder.first_child + folder.child_count; ++id) {
            // If `sub` vanished with two files and `kept` lost only x, the result holds `sub` and
            // x, but not the two files.
            if (!index.now_of(id)) removed.push_back(id);
            else if (is_folder(base, id)) folders.push_back(id);
        }
    }
    // The walk does not go in id order, so the tie by id is what makes the result repeatable.
    std::ranges::sort(removed, [&](std::uint32_t a, std::uint32_t b) {
        const std::uint64_t sa = counted_bytes(base, a), sb = counted_bytes(base, b);
        return sa != sb ? sa > sb : a < b;
    });
    return removed;
}

}  // namespace corvane

// Comparing two scans of one folder: entries matched by path whatever their ids, the totals, the
// change of each node, the lists of largest changes and the entries gone from a folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/compare/change_index.hpp"
#include "core/testing/tree_builder.hpp"

namespace corvane {
namespace {

using testing::build_tree;
using testing::dir;
using testing::file;

// Finds a node by its path below the root ("a/b.txt").
std::uint32_t id_of(const ScanTree& tree, const std::string& relative) {
    for (std::uint32_t id = 0; id < tree.size(); ++id)
        if (tree.node_path(id).value() == testing::below(tree.root(), relative)) return id;
    ADD_FAILURE() << "no node " << relative;
    return 0;
}

std::string tree_relative(const ScanTree& tree, std::uint32_t id) {
    std::string relative = tree.node_path(id).value().substr(tree.root().size() + 1);
    std::ranges::replace(relative, '\\', '/');
    return relative;
}

// The node and every node below it.
std::uint64_t entries_from(const ScanTree& tree, std::uint32_t id) {
    std::uint64_t count = 1;
    const NodeView node = tree.node(id);
    for (std::uint32_t child = node.first_child; child < node.first_child + node.child_count; ++child)
        count += entries_from(tree, child);
    return count;
}

// Before: docs/{a 100, b 200, gone 50}, logs/old/{x 10, y 20}, same 7.
ScanTree before_tree() {
    return build_tree(dir("", {dir("docs", {file("a", 100, 4096), file("b", 200, 4096), file("gone", 50)}),
                               dir("logs", {dir("old", {file("x", 10), file("y", 20)})}), file("same", 7)}));
}

// After, listed in another order so no id agrees: a grew by 900, b shrank by 150, gone vanished,
// new 30 appeared in docs, logs/old vanished, logs/fresh/{z 5} appeared.
ScanTree after_tree() {
    return build_tree(dir("", {file("same", 7), dir("logs", {dir("fresh", {file("z", 5)})}),
                               dir("docs", {file("new", 30), file("b", 50, 4096), file("a", 1000, 8192)})}));
}

TEST(ChangeIndex, TotalsCountWhatGrewShrankAppearedAndVanished) {
    const ScanTree base = before_tree(), now = after_tree();
    const ChangeIndex index = ChangeIndex::build(now, base);
    // grew: a +900, new 30, z 5; shrank: b −150, gone 50, x 10, y 20.
    // added: new, fresh, z; removed: gone, old, x, y.
    EXPECT_EQ(index.totals(), (ChangeTotals{935, 230, 3, 4}));
}

TEST(ChangeIndex, NodesMatchByPathNotById) {
    const ScanTree base = before_tree(), now = after_tree();
    const ChangeIndex index = ChangeIndex::build(now, base);
    for (const char* path : {"docs", "docs/a", "docs/b", "logs", "same"})
        EXPECT_EQ(index.base_of(id_of(now, path)), id_of(base, path)) << path;
    EXPECT_EQ(index.base_of(id_of(now, "docs/new")), std::nullopt);
    EXPECT_EQ(index.now_of(id_of(base, "logs/old")), std::nullopt);
}

TEST(ChangeIndex, ChangeOfEachNode) {
    const ScanTree base = before_tree(), now = after_tree();
    const ChangeIndex index = ChangeIndex::build(now, base);
    struct Case {
        const char* path;
        NodeChange change;
    };
    const Case cases[] = {
        {"docs/a", {900, 4096, false}},
        {"docs/b", {-150, 0, false}},
        {"docs/new", {30, 0, true}},
        {"docs", {1080 - 350, 4096, false}},
        {"logs/fresh", {5, 0, true}},
        {"logs", {5 - 30, 0, false}},
        {"same", {0, 0, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(index.change(now, base, id_of(now, c.path)), c.change) << c.path;
    EXPECT_EQ(index.change(now, base, ScanTree::root_id).logical_bytes, (1080 + 5 + 7) - (350 + 30 + 7));
}

TEST(ChangeIndex, ATreeComparedWithItselfHasNoChanges) {
    const ScanTree tree = before_tree();
    const ChangeIndex index = ChangeIndex::build(tree, tree);
    EXPECT_EQ(index.totals(), ChangeTotals{});
    for (std::uint32_t id = 0; id < tree.size(); ++id) EXPECT_EQ(index.change(tree, tree, id), NodeChange{});
    for (ChangeKind kind : {ChangeKind::grew, ChangeKind::shrank, ChangeKind::added, ChangeKind::removed})
        EXPECT_TRUE(largest_changes(index, tree, tree, kind, 10).empty());
}

TEST(ChangeIndex, AFileThatBecameAFolderVanishedAndAppeared) {
    const ScanTree base = build_tree(dir("", {file("x", 10)}));
    const ScanTree now = build_tree(dir("", {dir("x", {file("inner", 3)})}));
    const ChangeIndex index = ChangeIndex::build(now, base);
    EXPECT_EQ(index.totals(), (ChangeTotals{3, 10, 2, 1}));
}

TEST(ChangeIndex, LargestChangesOfEachKind) {
    const ScanTree base = before_tree(), now = after_tree();
    const ChangeIndex index = ChangeIndex::build(now, base);
    const auto paths = [&](ChangeKind kind) {
        std::vector<std::string> shown;
        for (const ChangedEntry& entry : largest_changes(index, now, base, kind, 10)) {
            const ScanTree& tree = entry.now_id ? now : base;
            const std::string path = tree.node_path(entry.now_id ? *entry.now_id : *entry.base_id).value();
            std::string relative = path.substr(tree.root().size() + 1);
            std::ranges::replace(relative, '\\', '/');
            shown.push_back(relative + " " + std::to_string(entry.change()));
        }
        return shown;
    };
    EXPECT_EQ(paths(ChangeKind::grew), (std::vector<std::string>{"docs/a 900"}));
    EXPECT_EQ(paths(ChangeKind::shrank), (std::vector<std::string>{"docs/b -150"}));
    EXPECT_EQ(paths(ChangeKind::added), (std::vector<std::string>{"docs/new 30", "logs/fresh 5"}));
    EXPECT_EQ(paths(ChangeKind::removed), (std::vector<std::string>{"docs/gone -50", "logs/old -30"}));
    EXPECT_EQ(paths(ChangeKind::grew_or_added), (std::vector<std::string>{"docs/a 900", "docs/new 30", "logs/fresh/z 5"}));
    EXPECT_EQ(largest_changes(index, now, base, ChangeKind::grew_or_added, 1).size(), 1u);
}

TEST(ChangeIndex, ListingsInStepWithGapsAndSwapsPairEveryEntry) {
    // The same order with entries dropped and inserted here and there, and two swapped at the end.
    const ScanTree base = build_tree(dir("", {file("a", 1), file("b", 2), file("c", 3), file("d", 4), file("e", 5),
                                              file("f", 6), file("y", 7), file("z", 8)}));
    const ScanTree now = build_tree(dir("", {file("new1", 1), file("a", 1), file("c", 3), file("new2", 1), file("d", 4),
                                             file("f", 6), file("z", 8), file("y", 7)}));
    const ChangeIndex index = ChangeIndex::build(now, base);
    EXPECT_EQ(index.totals(), (ChangeTotals{2, 7, 2, 2}));  // new1, new2 appeared; b, e vanished
    for (std::uint32_t id = 1; id < now.size(); ++id) {
        const auto before = index.base_of(id);
        if (before) EXPECT_EQ(base.name(*before), now.name(id));
        else EXPECT_TRUE(now.name(id).starts_with("new")) << now.name(id);
    }
}

TEST(ChangeIndex, RemovedChildrenOfAFolderLargestFirst) {
    const ScanTree base = build_tree(dir("", {file("keep", 1), file("small", 5), file("big", 50), dir("d", {})}));
    const ScanTree now = build_tree(dir("", {file("keep", 1)}));
    const ChangeIndex index = ChangeIndex::build(now, base);
    const auto removed = removed_below(index, base, ScanTree::root_id);
    std::vector<std::string> names;
    for (std::uint32_t id : removed) names.emplace_back(base.name(id));
    EXPECT_EQ(names, (std::vector<std::string>{"big", "small", "d"}));
    EXPECT_TRUE(removed_below(index, base, id_of(base, "keep")).empty());
}

// What vanished deep inside a folder is among the folder's removed entries, so the list of what
// vanished from the root accounts for every byte and entry the totals count as gone.
TEST(ChangeIndex, RemovedBelowAFolderAccountForTheTotals) {
    const ScanTree base = before_tree(), now = after_tree();
    const ChangeIndex index = ChangeIndex::build(now, base);
    const auto paths = [&](const char* folder) {
        std::vector<std::string> shown;
        for (std::uint32_t id : removed_below(index, base, id_of(base, folder)))
            shown.push_back(tree_relative(base, id));
        return shown;
    };
    EXPECT_EQ(paths("docs"), (std::vector<std::string>{"docs/gone"}));
    EXPECT_EQ(paths("logs"), (std::vector<std::string>{"logs/old"}));
    std::uint64_t bytes = 0, entries = 0;
    for (std::uint32_t id : removed_below(index, base, ScanTree::root_id)) {
        bytes += base.logical_bytes(id);
        entries += entries_from(base, id);
    }
    // The totals' shrinking beyond what vanished is docs/b's 150.
    EXPECT_EQ(bytes + 150, index.totals().shrank_bytes);
    EXPECT_EQ(entries, index.totals().removed);
    // Gone itself: nothing vanished from inside it as far as the newer tree can tell.
    EXPECT_TRUE(removed_below(index, base, id_of(base, "logs/old")).empty());
}

// A path of a hard-linked file that counts at another path adds nothing: a new such path is an
// entry that appeared with no bytes, and one gone takes nothing away.
TEST(ChangeIndex, PathsOfAFileCountedElsewhereChangeNoBytes) {
    auto linked = [](ScanTree tree, std::vector<std::string> uncounted) {
        const std::uint32_t first = id_of(tree, "a");
        tree.set_link(first, {1, 42, 3, std::nullopt});
        for (const std::string& path : uncounted) tree.set_link(id_of(tree, path), {1, 42, 3, first});
        tree.finalize_all();
        return tree;
    };
    const ScanTree base = linked(build_tree(dir("", {file("a", 1000), file("b", 1000), dir("d", {file("c", 1000)})})),
                                 {"b", "d/c"});
    const ScanTree now = linked(build_tree(dir("", {file("a", 1000), file("b", 1000), dir("e", {file("c", 1000)})})),
                                {"b", "e/c"});
    const ChangeIndex index = ChangeIndex::build(now, base);
    EXPECT_EQ(index.totals(), (ChangeTotals{0, 0, 2, 2}));  // e and e/c appeared, d and d/c vanished
    EXPECT_TRUE(largest_changes(index, now, base, ChangeKind::grew_or_added, 10).empty());
    EXPECT_EQ(index.change(now, base, id_of(now, "e")).logical_bytes, 0);
    EXPECT_EQ(index.change(now, base, id_of(now, "e/c")).logical_bytes, 0);
    EXPECT_EQ(index.change(now, base, ScanTree::root_id).logical_bytes, 0);
    const ChangeIndex same = ChangeIndex::build(base, base);
    EXPECT_EQ(same.totals(), ChangeTotals{});
}

TEST(ChangeIndex, DuplicateNamesPairOneToOne) {
    // A scan file may list one name twice; each entry of the older tree pairs at most once.
    const ScanTree base = build_tree(dir("", {file("b", 1), file("a", 2), file("a", 3)}));
    const ScanTree now = build_tree(dir("", {file("a", 2), file("a", 3)}));
    const ChangeIndex index = ChangeIndex::build(now, base);
    EXPECT_EQ(index.totals().removed, 1u);
    EXPECT_NE(index.base_of(1), index.base_of(2));
}

}  // namespace
}  // namespace corvane

#include "core/platform/platform_path.hpp"
#include "core/tree/tree_splice.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "core/testing/tree_builder.hpp"

namespace corvane {
namespace {

using testing::build_tree;
using testing::dir;
using testing::file;
using testing::link;

constexpr auto max64 = std::numeric_limits<std::uint64_t>::max();

// A path below the trees' root "/scan/root" as they join it ("" is the root itself).
std::string at(const std::string& relative) {
    return relative.empty() ? "/scan/root" : testing::below("/scan/root", relative);
}

// Two trees are the same when every id holds the same node: names, kinds, parents, child
// ranges, own values and totals.
void expect_same_tree(const ScanTree& actual, const ScanTree& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_EQ(actual.root(), expected.root());
    for (std::uint32_t id = 0; id < actual.size(); ++id) {
        const NodeView a = actual.node(id), e = expected.node(id);
        EXPECT_EQ(a.name, e.name) << id;
        EXPECT_EQ(a.kind, e.kind) << id;
        EXPECT_EQ(a.parent, e.parent) << id;
        EXPECT_EQ(a.first_child, e.first_child) << id;
        EXPECT_EQ(a.child_count, e.child_count) << id;
        EXPECT_EQ(a.own_logical_bytes, e.own_logical_bytes) << id;
        EXPECT_EQ(a.own_allocated_bytes, e.own_allocated_bytes) << id;
        EXPECT_EQ(a.logical_bytes, e.logical_bytes) << id;
        EXPECT_EQ(a.allocated_bytes, e.allocated_bytes) << id;
        EXPECT_EQ(a.file_count, e.file_count) << id;
        EXPECT_EQ(a.directory_count, e.directory_count) << id;
        EXPECT_EQ(a.symlink_count, e.symlink_count) << id;
    }
}

std::uint32_t id_of(const ScanTree& tree, std::string_view path) {
    for (std::uint32_t id = 0; id < tree.size(); ++id)
        if (tree.node_path(id).value() == path) return id;
    ADD_FAILURE() << "no node " << path;
    return 0;
}

// /scan/root { a/ { x 10, deep/ { y 20 } }, b/ { z 30 }, c 40, l -> }
testing::Entry before() {
    return dir("root", {dir("a", {file("x", 10, 4096), dir("deep", {file("y", 20, 4096)})}), dir("b", {file("z", 30)}),
                        file("c", 40, 4096), link("l")});
}

struct SpliceCase {
    const char* what;
    std::string folder;          // the refreshed folder's path
    testing::Entry fresh;        // its walk (the name is the walk's own, the tree keeps the old one)
    testing::Entry expected;     // the whole tree as a walk of the root would record it now
};

TEST(SpliceSubtree, TheNewTreeIsTheTreeAWholeWalkWouldRecord) {
    const SpliceCase cases[] = {
        {"a nested folder grows", at("a/deep"), dir("deep", {file("y", 20, 4096), file("w", 5, 4096)}),
         dir("root", {dir("a", {file("x", 10, 4096), dir("deep", {file("y", 20, 4096), file("w", 5, 4096)})}),
                      dir("b", {file("z", 30)}), file("c", 40, 4096), link("l")})},
        {"a folder is emptied", at("a"), dir("a", {}),
         dir("root", {dir("a", {}), dir("b", {file("z", 30)}), file("c", 40, 4096), link("l")})},
        {"an empty folder gains a subtree", at("b"), dir("b", {dir("n", {dir("m", {file("q", 7)})})}),
         dir("root", {dir("a", {file("x", 10, 4096), dir("deep", {file("y", 20, 4096)})}),
                      dir("b", {dir("n", {dir("m", {file("q", 7)})})}), file("c", 40, 4096), link("l")})},
        {"the root itself", at(""), dir("root", {file("only", 1)}), dir("root", {file("only", 1)})},
    };
    for (const SpliceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ScanTree base = build_tree(before());
        const ScanTree fresh = build_tree(c.fresh, c.folder);
        auto spliced = splice_subtree(base, id_of(base, c.folder), fresh);
        ASSERT_TRUE(spliced.has_value());
        expect_same_tree(*spliced, build_tree(c.expected));
        // The tree it was built from is untouched.
        expect_same_tree(base, build_tree(before()));
    }
}

TEST(SpliceSubtree, ACancelledScanStaysPartialUntilItsRootIsWalkedAgain) {
    ScanTree base = build_tree(before());
    base.set_cancelled(true);
    base.add_mark(ScanTree::root_id, node_mark::unfinished);
    const ScanTree deep = build_tree(dir("deep", {file("y", 20, 4096)}), at("a/deep"));
    auto folder = splice_subtree(base, id_of(base, at("a/deep")), deep);
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(folder->cancelled());
    EXPECT_TRUE(folder->marks(ScanTree::root_id) & node_mark::unfinished);
    const ScanTree root = build_tree(before());
    auto whole = splice_subtree(base, ScanTree::root_id, root);
    ASSERT_TRUE(whole.has_value());
    EXPECT_FALSE(whole->cancelled());
    EXPECT_EQ(whole->marks(ScanTree::root_id), 0u);
}

TEST(SpliceSubtree, SumsSaturateUpTheAncestors) {
    const ScanTree base = build_tree(before());
    const ScanTree fresh = build_tree(dir("deep", {file("huge", max64, max64)}), at("a/deep"));
    auto spliced = splice_subtree(base, id_of(base, at("a/deep")), fresh);
    ASSERT_TRUE(spliced.has_value());
    EXPECT_EQ(spliced->node(id_of(*spliced, at("a"))).logical_bytes, max64);
    EXPECT_EQ(spliced->node(ScanTree::root_id).logical_bytes, max64);
    EXPECT_EQ(spliced->node(ScanTree::root_id).allocated_bytes, max64);
}

TEST(SpliceSubtree, ErrorsInsideTheFolderAreReplacedInWalkOrder) {
    ScanTree base = build_tree(dir("root", {dir("a", {dir("deep", {})}), dir("b", {})}));
    // In walk order: the root's listing, then a, a/deep, then b.
    base.add_error(at("gone"), "root listing");
    base.add_error(at("a/unreadable"), "a listing");
    base.add_error(at("a/deep"), "deep itself");
    base.add_error(at("a/deep/f"), "deep listing");
    base.add_error(at("b/g"), "b listing");
    ScanTree fresh = build_tree(dir("deep", {}), at("a/deep"));
    fresh.add_error(at("a/deep/new"), "fresh");

    auto spliced = splice_subtree(base, id_of(base, at("a/deep")), fresh);
    ASSERT_TRUE(spliced.has_value());
    const std::vector<EntryError> expected{{at("gone"), "root listing"},
                                           {at("a/unreadable"), "a listing"},
                                           {at("a/deep/new"), "fresh"},
                                           {at("b/g"), "b listing"}};
    EXPECT_EQ(spliced->errors(), expected);
    EXPECT_EQ(spliced->summary().error_count, 4u);

    // Refreshing a: the root's listing was walked before it, b's after it.
    auto first = splice_subtree(base, id_of(base, at("a")), fresh);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->errors().at(1).message, "fresh");
    EXPECT_EQ(first->errors().size(), 3u);
}

TEST(SpliceSubtree, KeepsEveryMarkAndPutsTheErrorsInWalkOrder) {
    // /scan/root { d0/, d1/ (unreadable), mnt/ (another file system), f (unreadable, no node) },
    // recorded as a scan file lists them: d1's error before f's, where a walk records f's first
    // (listing the root), then d0's turn, then d1's.
    ScanTree base = build_tree(dir("root", {dir("d0", {}), dir("d1", {}), dir("mnt", {})}));
    base.add_mark(id_of(base, at("d1")), node_mark::read_error);
    base.add_node_error(id_of(base, at("d1")), "d1 itself");
    base.add_mark(id_of(base, at("mnt")), node_mark::other_filesystem);
    base.add_entry_error(ScanTree::root_id, "f", "root listing");
    struct Case {
        std::string folder;
        testing::Entry fresh;
        std::vector<std::string> unreadable;  // of the fresh walk, below the folder
        std::vector<EntryError> errors;
        std::vector<std::pair<std::string, std::uint8_t>> marks;  // every marked node, by id
    };
    const Case cases[] = {
        {at("d0"), dir("d0", {dir("n", {}), file("g", 1)}), {"n"},
         {{at("f"), "root listing"}, {at("d0/n"), "fresh"}, {at("d1"), "d1 itself"}},
         {{at("d1"), node_mark::read_error}, {at("mnt"), node_mark::other_filesystem}, {at("d0/n"), node_mark::read_error}}},
        {at("d1"), dir("d1", {file("now readable", 1)}), {},
         {{at("f"), "root listing"}},
         {{at("mnt"), node_mark::other_filesystem}}},
        {at("mnt"), dir("mnt", {dir("m", {})}), {"m"},
         {{at("f"), "root listing"}, {at("d1"), "d1 itself"}, {at("mnt/m"), "fresh"}},
         {{at("d1"), node_mark::read_error}, {at("mnt/m"), node_mark::read_error}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ScanTree fresh = build_tree(c.fresh, c.folder);
        for (const std::string& name : c.unreadable) {
            const std::uint32_t id = id_of(fresh, testing::below(c.folder, name));
            fresh.add_mark(id, node_mark::read_error);
            fresh.add_node_error(id, "fresh");
        }
        auto spliced = splice_subtree(base, id_of(base, c.folder), fresh);
        ASSERT_TRUE(spliced.has_value());
        EXPECT_EQ(spliced->errors(), c.errors);
        // The marks recorded; incomplete_below follows from them (FoldersIncompleteBelowFollowTheErrors).
        std::vector<std::pair<std::string, std::uint8_t>> marks;
        for (std::uint32_t id = 0; id < spliced->size(); ++id)
            if (const auto recorded = static_cast<std::uint8_t>(spliced->marks(id) & ~node_mark::incomplete_below))
                marks.emplace_back(spliced->node_path(id).value(), recorded);
        EXPECT_EQ(marks, c.marks);
    }
}

// "Not read completely below" follows the errors: a refreshed folder read in full clears it from
// its ancestors unless another folder below them is still incomplete; a new failure sets it.
TEST(SpliceSubtree, FoldersIncompleteBelowFollowTheErrors) {
    // root { a { locked/ }, b { c/ }, d/ }: a/locked could not be read, nor one entry of b/c.
    ScanTree base = build_tree(dir("root", {dir("a", {dir("locked", {})}), dir("b", {dir("c", {})}), dir("d", {})}));
    base.add_mark(id_of(base, at("a/locked")), node_mark::read_error);
    base.add_entry_error(id_of(base, at("b/c")), "gone", "No such file or directory (os error 2)");
    const auto incomplete = [](const ScanTree& tree) {
        std::vector<std::string> folders;
        for (std::uint32_t id = 0; id < tree.size(); ++id)
            if (tree.marks(id) & node_mark::incomplete_below) folders.push_back(tree.node_path(id).value());
        return folders;
    };
    EXPECT_EQ(incomplete(base), (std::vector<std::string>{at(""), at("a"), at("b"), at("a/locked"), at("b/c")}));

    // a walked again and read in full; d walked again and found unreadable below.
    auto refreshed = splice_subtree(base, id_of(base, at("a")), build_tree(dir("a", {dir("locked", {})}), at("a")));
    ASSERT_TRUE(refreshed.has_value());
    EXPECT_EQ(incomplete(*refreshed), (std::vector<std::string>{at(""), at("b"), at("b/c")}));
    ScanTree fresh_d = build_tree(dir("d", {dir("e", {})}), at("d"));
    fresh_d.add_mark(id_of(fresh_d, at("d/e")), node_mark::read_error);
    auto failed = splice_subtree(*refreshed, id_of(*refreshed, at("d")), fresh_d);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(incomplete(*failed), (std::vector<std::string>{at(""), at("b"), at("d"), at("b/c"), at("d/e")}));
}

TEST(SpliceSubtree, OnlyFoldersOfTheTreeCanBeReplaced) {
    const ScanTree base = build_tree(before());
    const ScanTree fresh = build_tree(dir("x", {}), at("c"));
    for (std::uint32_t folder : {id_of(base, at("c")), id_of(base, at("l")), 999u})
        EXPECT_EQ(splice_subtree(base, folder, fresh).error(), EngineError::invalid_node(folder));
}

TEST(PathWithin, ComparesWholeComponents) {
    EXPECT_TRUE(path_within("/a/b", "/a/b"));
    EXPECT_TRUE(path_within("/a/b/c", "/a/b"));
    EXPECT_TRUE(path_within("/a/b", "/"));
    EXPECT_FALSE(path_within("/a/bc", "/a/b"));
    EXPECT_FALSE(path_within("/a", "/a/b"));
    // As the tree joins paths on this system.
    EXPECT_TRUE(path_within(testing::below("/a", "b/c"), testing::below("/a", "b")));
    EXPECT_FALSE(path_within(testing::below("/a", "bc"), testing::below("/a", "b")));
}

}  // namespace
}  // namespace corvane

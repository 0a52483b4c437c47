/*
 * Checks ScanTree by building small trees by hand and reading back totals, paths, errors and
 * marks. Nodes are addressed by ids handed out in push order, so a parent comes before its
 * children and expected ids follow from the build sequence. Folder totals appear only once the
 * folder is finalized, children before parents when it is done one folder at a time. Later tests
 * cover the reordering done by arrange(), storage large enough to span chunks, and snapshots that
 * must not change while the tree they came from grows.
 */
#include "core/tree/tree.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include "core/platform/platform_path.hpp"
#include "core/testing/scan_fixture.hpp"
#include "core/testing/tree_builder.hpp"

namespace corvane {
namespace {

constexpr auto max64 = std::numeric_limits<std::uint64_t>::max();

// root/ { a.txt (10, alloc 4096), link (symlink), sub/ { b (5, no alloc) }, fifo (other) }
ScanTree sample_tree(std::optional<std::uint64_t> root_allocated = 4096) {
    // Ids follow the pushes: data 0, a.txt 1, link 2, sub 3, fifo 4, b 5. The tests use these
    // numbers directly, so inserting or reordering a push shifts their expectations. Nothing is
    // finalized here; a caller that reads folder totals does that first.
    ScanTree tree("/data");
    tree.push_node("data", std::nullopt, NodeKind::directory, 0, root_allocated);
    tree.push_node("a.txt", 0, NodeKind::file, 10, 4096);
    tree.push_node("link", 0, NodeKind::symlink, 0, std::nullopt);
    tree.push_node("sub", 0, NodeKind::directory, 0, std::nullopt);
    tree.push_node("fifo", 0, NodeKind::other, 0, 0);
    // Pushed last because the root's children must sit next to each other: b between sub and fifo
    // would split them.
    tree.push_node("b", 3, NodeKind::file, 5, std::nullopt);
    return tree;
}

TEST(ScanTree, PushNodeSetsAggregatesFromOwnValuesAndKind) {
    ScanTree tree = sample_tree();
    ASSERT_EQ(tree.size(), 6u);
    NodeView sub = tree.node(3);
    EXPECT_EQ(sub.parent, 0u);
    // A directory counts itself, so sub shows 1 before it is finalized, while its file b is not
    // yet in file_count.
    EXPECT_EQ(sub.directory_count, 1u);
    EXPECT_EQ(sub.file_count, 0u);
    EXPECT_EQ(sub.first_child, 5u);
    EXPECT_EQ(sub.child_count, 1u);
    NodeView link = tree.node(2);
    EXPECT_EQ(link.symlink_count, 1u);
    EXPECT_EQ(link.allocated_bytes, std::nullopt);
    // A node of kind other falls in none of the three counters.
    EXPECT_EQ(tree.node(4).file_count + tree.node(4).directory_count + tree.node(4).symlink_count, 0u);
    EXPECT_EQ(tree.node(0).parent, std::nullopt);
    EXPECT_EQ(tree.name(1), "a.txt");
}

TEST(ScanTree, FinalizeAggregatesAndIsIdempotent) {
    ScanTree tree = sample_tree();
    // sub goes first because the root adds up its children's totals: b's 5 bytes reach the root
    // only through sub.
    tree.finalize_directory(3);
    tree.finalize_directory(0);
    auto expect_totals = [&] {
        NodeView root = tree.node(0);
        EXPECT_EQ(root.logical_bytes, 15u);
        // The root's own 4096 plus a.txt's 4096. fifo adds 0, and sub, with no allocated size
        // known, adds nothing rather than making the sum unknown.
        EXPECT_EQ(root.allocated_bytes, 4096u + 4096u);
        // Files are a.txt and b; the two directories are the root itself and sub.
        EXPECT_EQ(root.file_count, 2u);
        EXPECT_EQ(root.directory_count, 2u);
        EXPECT_EQ(root.symlink_count, 1u);
        EXPECT_EQ(root.child_count, 4u);
        EXPECT_EQ(root.own_logical_bytes, 0u);
        EXPECT_EQ(root.own_allocated_bytes, 4096u);
        // sub had no allocated size of its own and neither had its child
        EXPECT_EQ(tree.node(3).allocated_bytes, std::nullopt);
        EXPECT_EQ(tree.node(3).logical_bytes, 5u);
    };
    expect_totals();
    // Totals must be rebuilt from the node's own values on every call. Adding the children to the
    // earlier total again would give 15 + 10 + 5 = 30 logical bytes.
    tree.finalize_directory(0);
    expect_totals();
    tree.finalize_all();
    expect_totals();
    tree.finalize_directory(1);  // not a directory: nothing happens
    tree.finalize_directory(99);  // not a node: nothing happens
    expect_totals();
}

TEST(ScanTree, DirectoryWithoutOwnAllocatedGetsChildrenTotal) {
    ScanTree tree = sample_tree(std::nullopt);
    tree.finalize_all();
    // One child with a known allocated size is enough for a total: a.txt's 4096 and fifo's 0 are
    // summed, while the root's own value stays absent.
    EXPECT_EQ(tree.node(0).allocated_bytes, 4096u);
    EXPECT_EQ(tree.node(0).own_allocated_bytes, std::nullopt);
}

TEST(ScanTree, SumsSaturateAtTheU64Edge) {
    ScanTree tree("/r");
    tree.push_node("r", std::nullopt, NodeKind::directory, 0, 1);
    // Both sums at the root pass the limit: logical max64 - 1 + 5, allocated 1 + max64. Wrapping
    // around would yield tiny totals, so the result has to stay at max64.
    tree.push_node("big", 0, NodeKind::file, max64 - 1, max64);
    tree.push_node("small", 0, NodeKind::file, 5, 5);
    tree.push_node("d", 0, NodeKind::directory, 0, std::nullopt);
    tree.push_node("big2", 3, NodeKind::file, max64, std::nullopt);
    tree.finalize_all();
    // Here d reaches max64 exactly, without overflow; the root then adds this already full total
    // to its other children.
    EXPECT_EQ(tree.node(3).logical_bytes, max64);
    EXPECT_EQ(tree.node(0).logical_bytes, max64);
    EXPECT_EQ(tree.node(0).allocated_bytes, max64);
    EXPECT_EQ(tree.node(0).file_count, 3u);
}

TEST(ScanTree, RootThatIsAFile) {
    ScanTree tree("/r/f");
    tree.push_node("f", std::nullopt, NodeKind::file, 7, 4096);
    ScanSummary s = tree.summary();
    // No finalize call is needed: a file's totals are its own values from the moment it is pushed.
    EXPECT_EQ(s, (ScanSummary{"/r/f", 7, 4096, 1, 0, 0, 0, false}));
}

TEST(ScanTree, SummaryCountsErrorsAndCancel) {
    ScanTree tree = sample_tree();
    tree.finalize_all();
    tree.add_error("/data/x", "Permission denied (os error 13)");
    tree.set_cancelled(true);
    // 8192 is the root's 4096 plus a.txt's 4096; the two directories include the root.
    EXPECT_EQ(tree.summary(), (ScanSummary{"/data", 15, 8192, 2, 2, 1, 1, true}));
    EXPECT_EQ(tree.errors().at(0), (EntryError{"/data/x", "Permission denied (os error 13)"}));
}

TEST(ScanTree, ErrorsPointIntoTheTreeAndAreJoinedWhenRead) {
    // Arrival order as a scan file gives it: r, d/ (unreadable), d/e/ (unreadable), then r's
    // entries "gone" (no node) and "late"; arrange() renumbers d and e below late.
    ScanTree tree("/r");
    tree.push_node("r", std::nullopt, NodeKind::directory, 0, std::nullopt);
    const auto d = tree.append_node("d", 0, NodeKind::directory, 0, std::nullopt);
    const auto e = tree.append_node("e", d, NodeKind::directory, 0, std::nullopt);
    tree.add_mark(d, node_mark::read_error);
    // Given as a path only, yet expected below as an error of node d, since d carries the
    // read_error mark and has this very path.
    tree.add_error(testing::below("/r", "d"), "d");  // a walk's way: the path of the folder just marked
    tree.add_node_error(e, "e");
    tree.add_entry_error(d, "gone", "no node");
    tree.add_error(testing::below("/r", "elsewhere"), "by path");
    // append_node accepts another child of the root after e went below d, which push_node would
    // refuse. Ids are then r 0, d 1, e 2, late 3 until arrange() makes them r 0, d 1, late 2, e 3.
    tree.append_node("late", 0, NodeKind::file, 1, std::nullopt);
    tree.arrange();
    tree.finalize_all();
    ASSERT_EQ(tree.name(1), "d");
    ASSERT_EQ(tree.name(3), "e");

    const std::vector<EntryError> expected{{testing::below("/r", "d"), "d"},
                                           {testing::below("/r", "d/e"), "e"},
                                           {testing::below("/r", "d/gone"), "no node"},
                                           {testing::below("/r", "elsewhere"), "by path"}};
    EXPECT_EQ(tree.errors(), expected);
    EXPECT_EQ(std::vector<EntryError>(tree.errors()), expected);
    EXPECT_EQ(tree.summary().error_count, 4u);
    const ErrorSite::Kind kinds[] = {ErrorSite::Kind::node, ErrorSite::Kind::node, ErrorSite::Kind::entry,
                                     ErrorSite::Kind::path};
    // Ids after arrange(): the error recorded for e as node 2 must now point to 3. Only three are
    // listed because the last error is held by path, with no node to compare.
    const std::uint32_t nodes[] = {1, 3, 1};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(tree.error_site(i).kind, kinds[i]) << i;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(tree.error_site(i).node, nodes[i]) << i;
    // Node 2 is late by now, a file, and an entry error needs a folder to hang under.
    EXPECT_THROW(tree.add_entry_error(2, "x", "under a file"), std::logic_error);
    EXPECT_THROW(tree.add_node_error(99, "no such node"), std::logic_error);
}

TEST(ScanTree, ChildrenMustBePushedConsecutively) {
    ScanTree tree = sample_tree();
    // The root's children occupy ids 1 to 4 and b took 5 below sub, so one more root child would
    // leave a gap in the range described by first_child and child_count.
    EXPECT_THROW(tree.push_node("late", 0, NodeKind::file, 1, std::nullopt), std::logic_error);
    EXPECT_THROW(tree.push_node("under a file", 1, NodeKind::file, 1, std::nullopt), std::logic_error);
    EXPECT_THROW(tree.push_node("second root", std::nullopt, NodeKind::file, 1, std::nullopt), std::logic_error);
}

// expected starts with root exactly as given. The root node's own name, pushed as "root" in the
// loop, never shows up in a path.
struct PathCase {
    std::string root;
    std::vector<std::string> names;  // a chain of directories, the last may be anything
    std::string expected;
};

TEST(ScanTree, NodePathJoinsRawNames) {
#ifdef _WIN32
    // A separator is added only where the root does not already end in one, and it is a backslash
    // even after a root written with slashes: "C:/data/" with a and b gives "C:/data/a\b". Name
    // bytes that are not valid UTF-8 pass through unchanged.
    const PathCase cases[] = {
        {"C:\\data\\", {}, "C:\\data\\"},
        {"C:\\", {"Windows"}, "C:\\Windows"},
        {"C:\\", {"Windows", "System32"}, "C:\\Windows\\System32"},
        {"C:/data/", {"a", "b"}, "C:/data/a\\b"},
        {"\\\\?\\C:\\data", {"caf\xED\xA0\x80", "x"}, "\\\\?\\C:\\data\\caf\xED\xA0\x80\\x"},
        {"rel", {"a"}, "rel\\a"},
    };
#else
    // The same rules with a slash: "/" plus etc must not become "//etc", and a root without names
    // keeps its trailing slash.
    const PathCase cases[] = {
        {"/data/", {}, "/data/"},
        {"/", {"etc"}, "/etc"},
        {"/", {"etc", "ssl"}, "/etc/ssl"},
        {"/data/", {"a", "b"}, "/data/a/b"},
        {"/data", {"caf\xE9", "x"}, "/data/caf\xE9/x"},
        {"rel", {"a"}, "rel/a"},
    };
#endif
    for (const auto& c : cases) {
        ScanTree tree(c.root);
        std::uint32_t id = tree.push_node("root", std::nullopt, NodeKind::directory, 0, std::nullopt);
        // Each name goes below the node pushed before it, so id ends at the deepest one, or stays
        // at the root when there are no names.
        for (const auto& name : c.names) id = tree.push_node(name, id, NodeKind::directory, 0, std::nullopt);
        EXPECT_EQ(tree.node_path(id).value(), c.expected) << c.root;
    }
    ScanTree tree = sample_tree();
    EXPECT_EQ(tree.node_path(5).value(), std::string("/data") + path_separator + "sub" + path_separator + "b");
    // 6 is one past the last id; a bad id comes back as an error value instead of an exception.
    EXPECT_EQ(tree.node_path(6).error(), EngineError::invalid_node(6));
}

TEST(ScanTree, StorageChunksKeepEveryNodeAndName) {
    // Enough nodes and name bytes to fill several node, directory and name chunks.
    ScanTree tree("/big");
    tree.push_node("big", std::nullopt, NodeKind::directory, 0, std::nullopt);
    constexpr std::uint32_t dirs = 20000, files_per_dir = 6;
    std::string long_name(200, 'n');
    // All folders are pushed before any file to keep the root's children consecutive. They take
    // ids 1 to 20000, and files start at 20001.
    for (std::uint32_t d = 0; d < dirs; ++d) tree.push_node("d" + std::to_string(d), 0, NodeKind::directory, 0, 1);
    for (std::uint32_t d = 0; d < dirs; ++d) {
        for (std::uint32_t f = 0; f < files_per_dir; ++f) {
            tree.push_node(long_name + std::to_string(d) + "." + std::to_string(f), d + 1, NodeKind::file, f, f);
        }
    }
    tree.finalize_all();
    ASSERT_EQ(tree.size(), 1u + dirs + dirs * files_per_dir);
    // The first, a middle and the last folder, so that lookups land far apart in storage.
    for (std::uint32_t d : {0u, 9999u, 19999u}) {
        NodeView dir = tree.node(d + 1);
        EXPECT_EQ(dir.name, "d" + std::to_string(d));
        // For d = 9999 this is 1 + 20000 + 9999 * 6 = 79995.
        EXPECT_EQ(dir.first_child, 1 + dirs + d * files_per_dir);
        EXPECT_EQ(dir.logical_bytes, 0u + 1 + 2 + 3 + 4 + 5);
        // The folder's own 1 plus its files' 0 to 5, which sum to 15.
        EXPECT_EQ(dir.allocated_bytes, 1u + 15);
        std::uint32_t last = dir.first_child + files_per_dir - 1;
        EXPECT_EQ(tree.node_path(last).value(),
                  "/big" + std::string(1, path_separator) + "d" + std::to_string(d) + path_separator + long_name + std::to_string(d) + ".5");
    }
    EXPECT_EQ(tree.node(0).file_count, std::uint64_t{dirs} * files_per_dir);
    EXPECT_EQ(tree.node(0).directory_count, dirs + 1u);
}

// A snapshot shares the chunks stored so far; whatever the tree changes afterwards (a folder's
// children and totals, a link, marks, errors, nodes appended into a shared chunk) leaves it as it
// was, across several chunks of nodes and folder records.
TEST(ScanTree, SnapshotStaysAsTakenWhileTheTreeGrows) {
    ScanTree tree("/big");
    tree.push_node("big", std::nullopt, NodeKind::directory, 0, 0);
    constexpr std::uint32_t dirs = 40000;  // three chunks of folder records
    for (std::uint32_t d = 0; d < dirs; ++d) tree.push_node("d" + std::to_string(d), 0, NodeKind::directory, 1, 1);
    tree.add_mark(2, node_mark::read_error);
    tree.add_node_error(2, "Permission denied");
    // Folders still being filled when the snapshot is taken: the root, the first and the last. The
    // snapshot marks them unfinished in its own copy only.
    const std::vector<std::uint32_t> open{0, 1, dirs};
    const ScanTree first = tree.snapshot(open);
    // Kept as the reference: any later write that leaks into a shared chunk would alter the dump.
    const std::string first_dump = testing::dump(first);

    // Children of the first and the last folder (their records in different chunks), a file
    // counted at another path, finalised totals, marks and errors, all after the snapshot.
    for (std::uint32_t f = 0; f < 30000; ++f) tree.push_node("f" + std::to_string(f), 1, NodeKind::file, 10, 10);
    const std::uint32_t late = tree.push_node("late", dirs, NodeKind::file, 7, 7);
    tree.set_link(late, {5, 6, 2, std::uint32_t{2}});
    tree.finalize_directory(1);
    tree.finalize_directory(dirs);
    tree.finalize_directory(0);
    tree.add_mark(3, node_mark::excluded);
    tree.add_entry_error(1, "gone", "No such file");

    EXPECT_EQ(testing::dump(first), first_dump);
    EXPECT_EQ(first.size(), dirs + 1u);
    EXPECT_EQ(first.node(1).child_count, 0u);
    // The root was not finalized before the snapshot, so the folders' 1 byte each is not in its
    // total yet.
    EXPECT_EQ(first.node(0).logical_bytes, 0u);
    EXPECT_EQ(first.error_count(), 1u);
    EXPECT_EQ(first.marks(3), 0);
    for (const std::uint32_t id : open) EXPECT_EQ(first.marks(id) & node_mark::unfinished, node_mark::unfinished) << id;
    EXPECT_EQ(first.marks(2), node_mark::read_error | node_mark::incomplete_below);
    // Node 2 is named d1 because the root takes id 0 and d0 id 1.
    EXPECT_EQ(first.errors()[0].path, "/big" + std::string(1, path_separator) + "d1");

    // The tree itself carries no unfinished mark, and a later snapshot sees every change.
    for (const std::uint32_t id : open) EXPECT_EQ(tree.marks(id) & node_mark::unfinished, 0) << id;
    // With no open folders listed, no unfinished marks are added, so the snapshot's dump can equal
    // the tree's own.
    const ScanTree second = tree.snapshot({});
    EXPECT_EQ(testing::dump(second), testing::dump(tree));
    // The folder's own 1 byte plus 30000 files of 10, 300001 in all.
    EXPECT_EQ(second.node(1).logical_bytes, 1u + 30000 * 10);
    EXPECT_EQ(second.node(dirs).logical_bytes, 1u);  // the late file counts at another path
    EXPECT_TRUE(second.uncounted(late));
    EXPECT_EQ(second.marks(3), node_mark::excluded);
    EXPECT_EQ(second.error_count(), 2u);
    // Checked once more, since taking the second snapshot must not disturb the first either.
    EXPECT_EQ(testing::dump(first), first_dump);
}

TEST(ScanTree, MovedTreeKeepsItsNodes) {
    ScanTree tree = sample_tree();
    // Only the new tree is read from here on; names have to stay readable through it as well as
    // the nodes.
    ScanTree moved = std::move(tree);
    EXPECT_EQ(moved.size(), 6u);
    EXPECT_EQ(moved.name(5), "b");
    EXPECT_GT(moved.memory_bytes(), 0u);
}

}  // namespace
}  // namespace corvane

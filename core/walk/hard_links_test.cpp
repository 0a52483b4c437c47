// A file with several hard links, walked with links counted once and each: which path counts,
// what the others show, and what the folders, the summary, the lists and a refresh make of them.
#include <gtest/gtest.h>

#include <map>

#include "core/queries/queries.hpp"
#include "core/testing/scan_fixture.hpp"
#include "core/tree/tree_splice.hpp"
#include "core/walk/walker.hpp"

namespace corvane {
namespace {

using testing::Recorder;
using testing::TempTree;
namespace fs = std::filesystem;

// A path below the root as node paths spell it.
std::string native(std::string_view relative) { return fs::path(relative).make_preferred().string(); }

// a/big (1000 bytes) with three more links: one in its own folder, one below it, one in another
// folder; and c/small, a file of its own.
const char* make_links(const TempTree& t) {
    t.dir("a/b");
    t.dir("c");
    t.file("a/big", std::string(1000, 'x'));
    t.file("c/small", "hello");
    std::error_code error;
    for (const char* link : {"a/big2", "a/b/big3", "c/big4"}) {
        fs::create_hard_link(t.path("a/big"), t.path(link), error);
        if (error) return "this file system makes no hard links";
    }
    return nullptr;
}

ScanOptions options(bool once) {
    ScanOptions o{true, false, false, true};
    o.count_links_once = once;
    return o;
}

std::map<std::string, std::uint32_t> ids_by_path(const ScanTree& tree) {
    std::map<std::string, std::uint32_t> ids;
    for (std::uint32_t id = 1; id < tree.size(); ++id) ids[tree.node_path(id).value().substr(tree.root().size() + 1)] = id;
    return ids;
}

const std::vector<std::string> link_paths{native("a/big"), native("a/big2"),
                                          native("a/b/big3"), native("c/big4")};

TEST(HardLinks, OnceCountsTheFirstPathInWalkOrderAndTheOthersAddNothing) {
    TempTree t;
    if (const char* reason = make_links(t)) GTEST_SKIP() << reason;
    for (unsigned threads : {1u, 4u}) {
        Recorder recorder;
        auto tree = scan(t.path(), options(true), nullptr, recorder.sink(), WalkConfig{threads});
        ASSERT_TRUE(tree.has_value());
        testing::expect_consistent(*tree, recorder.lines);  // the progress bytes count the file once too
        const auto ids = ids_by_path(*tree);
        // The counted path is the one the walk recorded first: the lowest id.
        std::uint32_t first = UINT32_MAX;
        for (const auto& path : link_paths) first = std::min(first, ids.at(path));
        for (const auto& path : link_paths) {
            const NodeInfo info = node_info(*tree, ids.at(path)).value();
            EXPECT_EQ(info.logical_bytes, 1000u) << path;  // every path shows the file's size
#ifndef _WIN32
            EXPECT_EQ(info.link_count, 4u) << path;  // the listing on Windows does not tell it
#endif
            EXPECT_EQ(info.link_of, ids.at(path) == first ? std::nullopt : std::optional(first)) << path;
        }
        const ScanSummary summary = tree->summary();
        EXPECT_EQ(summary.total_logical_bytes, 1005u) << threads;
        EXPECT_EQ(summary.file_count, 2u);
        EXPECT_EQ(summary.uncounted_links, 3u);
        // Each folder holds what its counted paths hold.
        std::uint64_t folders = 0;
        for (const char* folder : {"a", "c"}) folders += tree->logical_bytes(ids.at(native(folder)));
        EXPECT_EQ(folders, 1005u);
        // The lists show the file once.
        const auto files = top_items(*tree, TopKind::files, 10).value();
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(files[0].id, first);
        const auto extensions = extension_breakdown(*tree, 10);
        ASSERT_EQ(extensions.size(), 1u);
        EXPECT_EQ(extensions[0].logical_bytes, 1005u);
        EXPECT_EQ(extensions[0].file_count, 2u);
    }
}

TEST(HardLinks, EachCountsEveryPathAndStillTellsTheLinkCount) {
    TempTree t;
    if (const char* reason = make_links(t)) GTEST_SKIP() << reason;
    auto tree = scan(t.path(), options(false));
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(tree->summary().total_logical_bytes, 4005u);
    EXPECT_EQ(tree->summary().uncounted_links, 0u);
    EXPECT_EQ(top_items(*tree, TopKind::files, 10)->size(), 5u);
    const auto ids = ids_by_path(*tree);
    for (const auto& path : link_paths) {
        const NodeInfo info = node_info(*tree, ids.at(path)).value();
#ifndef _WIN32
        EXPECT_EQ(info.link_count, 4u) << path;
#endif
        EXPECT_EQ(info.link_of, std::nullopt) << path;
    }
    EXPECT_EQ(node_info(*tree, ids.at(native("c/small")))->link_count, tree->default_link_count());
}

TEST(HardLinks, ARefreshedFolderKeepsTheFileCountedOnceAcrossTheWholeTree) {
#ifdef _WIN32
    // The listing gives no link counts: a walk of the folder alone knows a path as a link only
    // when it meets another path of the same file.
    GTEST_SKIP() << "on Windows a refreshed folder's walk knows only the links it meets itself";
#endif
    TempTree t;
    if (const char* reason = make_links(t)) GTEST_SKIP() << reason;
    auto base = scan(t.path(), options(true));
    ASSERT_TRUE(base.has_value());
    // Each folder walked again on its own counts its own first path; spliced in, the whole tree
    // must still count the file once, at the path a walk of the root counts.
    for (const char* folder : {"a", "c", "a/b"}) {
        const std::uint32_t id = ids_by_path(*base).at(native(folder));
        auto fresh = scan(t.path(folder), options(true));
        ASSERT_TRUE(fresh.has_value());
        auto spliced = splice_subtree(*base, id, *fresh);
        ASSERT_TRUE(spliced.has_value());
        EXPECT_EQ(json::to_json(spliced->summary()), json::to_json(base->summary())) << folder;
        for (std::uint32_t node = 0; node < base->size(); ++node)
            EXPECT_EQ(node_info(*spliced, node).value(), node_info(*base, node).value()) << folder << " " << node;
    }
}

}  // namespace
}  // namespace corvane

/*
 * Checks the tree queries in two ways: against answers written out by hand for small trees, and
 * against slow reference versions run over generated trees. A fixture builds a ScanTree, a query
 * turns it into records, and small helpers reduce those records to names, labels or ids, so that
 * one vector comparison covers both content and order. Many expectations use literal node ids,
 * which follow from the order in which a fixture lists its entries. The reference half relies on
 * stable sorts over ids in ascending order, which stand in for the id tie-break of the queries.
 */
#include "core/queries/queries.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>

#include <rapidjson/document.h>

#include "core/records/records_json.hpp"
#include "core/records/saturating.hpp"
#include "core/testing/tree_builder.hpp"

namespace corvane {
namespace {

using testing::below;
using testing::build_tree;
using testing::dir;
using testing::file;
using testing::link;

// Serves both as a limit or offset that would overflow if added carelessly and as a file size that
// makes sums reach the top of the range.
constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();

// Reduces a comparison result to -1, 0 or 1, so the expectations depend on its sign and not on its
// magnitude: 7 gives 1 - 0 = 1, and -7 gives 0 - 1 = -1.
int sign(int value) { return (value > 0) - (value < 0); }

// Keeps the order of the records and the raw bytes of the names, so a name that is not valid UTF-8
// has to be expected here as its bytes and not as U+FFFD.
std::vector<std::string> names_of(const std::vector<NodeInfo>& items) {
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item.name);
    return names;
}

std::vector<std::string> labels_of(const std::vector<ExtensionStat>& stats) {
    std::vector<std::string> labels;
    for (const auto& stat : stats) labels.push_back(stat.extension);
    return labels;
}

// The rule has three stages: folded bytes, then length, then exact bytes. "Same" and "sAme" reach
// the last one, where 'S' (0x53) is below 's' (0x73), so the result is negative.
TEST(CompareNames, FoldsAsciiOnlyThenComparesExactBytes) {
    struct Case { std::string a, b; int expected; };
    const Case cases[] = {
        {"A", "a", -1},          // equal when folded: the capital's byte is smaller
        {"a", "b", -1},
        {"B", "a", 1},           // folded, B sorts after a
        {"ab", "abc", -1},       // a prefix comes first
        {"ABC", "ab", 1},        // folded prefix decides before exact bytes
        {"a_", "aB", -1},        // '_' < 'b' once B is folded, though '_' > 'B' as bytes
        {"\xc3\x89", "\xc3\xa9", -1},  // non-ASCII letters are not folded: É and é stay apart by bytes
        {"\xc3\xa9", "f", 1},    // bytes compare unsigned
        {"", "a", -1},
        {"same", "same", 0},
        {"Same", "sAme", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(compare_names(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must negate the result. The sorts and selections built on this
        // comparison need that, since an order that contradicts itself has no defined outcome.
        EXPECT_EQ(sign(compare_names(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
    }
}

// A dot that starts the name does not begin an extension, and a dot with nothing after it gives
// none. ".config.BAK" still has one because its last dot is not its first character. In the last
// invalid case the two bytes of a cut-off sequence become a single U+FFFD.
TEST(ExtensionLabel, TakesTheLowerCasedPartAfterTheLastDot) {
    struct Case { std::string name, label; };
    const Case cases[] = {
        {"Photo.JPG", "jpg"},
        {"archive.tar.gz", "gz"},
        {".bashrc", "no extension"},
        {"README", "no extension"},
        {"name.", "no extension"},
        {"..", "no extension"},
        {".config.BAK", "bak"},
        {"a.Tx_T9", "tx_t9"},
        {"caf\xc3\x89.\xc3\x89X", "\xc3\x89x"},  // only ASCII letters are lowered
        {"x.\xff", "\xef\xbf\xbd"},              // labels are text: invalid bytes read as U+FFFD
        {"x\xff.ABCDEFG\xf0\x9f", "abcdefg\xef\xbf\xbd"},
        {"", "no extension"},
    };
    for (const auto& c : cases) EXPECT_EQ(extension_label(c.name), c.label) << c.name;
}

// /scan/root: b (file 10, alloc 4096), A (file 10), a/ (x: 30), link, C (file 20, alloc 0)
ScanTree sort_fixture() {
    // Children get consecutive ids in the order listed, before any grandchild: the root is 0, then
    // b 1, A 2, a 3, link 4, C 5, and x inside the folder is 6. Tests use these numbers directly,
    // and also the total of 70 bytes and the five children, so a new or moved entry changes their
    // expectations.
    return build_tree(dir("", {
        file("b", 10, 4096),
        file("A", 10),
        dir("a", {file("x", 30, 100)}),
        link("link"),
        file("C", 20, 0),
    }));
}

TEST(ChildrenPage, OrdersByEveryKeyAndDirection) {
    const ScanTree tree = sort_fixture();
    struct Case { SortSpec sort; std::vector<std::string> names; };
    // In the kind order the folder ranks 0, the files 1 and the link 2, and names settle the three
    // files. Descending negates the names along with the rank, which is why the files then read C,
    // b, A.
    const Case cases[] = {
        {{SortKey::name, SortDirection::asc}, {"A", "a", "b", "C", "link"}},
        {{SortKey::name, SortDirection::desc}, {"link", "C", "b", "a", "A"}},
        {{SortKey::logical_bytes, SortDirection::asc}, {"link", "A", "b", "C", "a"}},
        // desc reverses the tie-break too: equal sizes in descending name order
        {{SortKey::logical_bytes, SortDirection::desc}, {"a", "C", "b", "A", "link"}},
        // keys: b 4096, A 10 (no allocated size), a 100, link 0 (logical), C 0 (allocated 0 < logical 20)
        {{SortKey::allocated_bytes, SortDirection::asc}, {"link", "C", "A", "a", "b"}},
        {{SortKey::allocated_bytes, SortDirection::desc}, {"b", "a", "A", "C", "link"}},
        {{SortKey::kind, SortDirection::asc}, {"a", "A", "b", "C", "link"}},
        {{SortKey::kind, SortDirection::desc}, {"link", "C", "b", "A", "a"}},
    };
    for (const auto& c : cases) {
        // The limit is above the five children, so the whole order is compared and not just its
        // beginning.
        auto page = children_page(tree, ScanTree::root_id, c.sort, 0, 100);
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(names_of(page->items), c.names)
            << "key " << static_cast<int>(c.sort.by) << " direction " << static_cast<int>(c.sort.direction);
        EXPECT_EQ(page->total, 5u);
    }
}

// Without an allocated size the first key falls back to the logical size, which is also the second
// key, so both sort keys must give the same order. "m" and "Z" tie at 5 bytes, so the names take
// part as well.
TEST(ChildrenPage, AllocatedOrderFallsBackToLogicalSizesWhenNoneWasMeasured) {
    const ScanTree tree = build_tree(dir("", {file("m", 5), file("big", 9), dir("d", {file("y", 7)}), file("Z", 5)}));
    for (auto direction : {SortDirection::asc, SortDirection::desc}) {
        auto by_allocated = children_page(tree, 0, {SortKey::allocated_bytes, direction}, 0, 10);
        auto by_logical = children_page(tree, 0, {SortKey::logical_bytes, direction}, 0, 10);
        ASSERT_TRUE(by_allocated && by_logical);
        // Compares whole records, so a difference in any compared field would show, not only a
        // different order.
        EXPECT_EQ(by_allocated->items, by_logical->items);
    }
}

TEST(ChildrenPage, PagesTheSortedChildren) {
    const ScanTree tree = sort_fixture();
    const SortSpec by_name{SortKey::name, SortDirection::asc};
    struct Case { std::uint64_t offset, limit; std::vector<std::string> names; };
    // The page end is the offset plus the smaller of the limit and what is left: offset 4 with the
    // largest limit gives 4 + min(max, 5 - 4) = 5. Adding the limit itself would wrap around. An
    // offset equal to the child count is already past the last child and gives an empty page, not
    // an error.
    const Case cases[] = {
        {0, 2, {"A", "a"}},
        {1, 2, {"a", "b"}},
        {3, 100, {"C", "link"}},
        {4, max_u64, {"link"}},
        {5, 1, {}},
        {max_u64, max_u64, {}},
        {0, 0, {}},
    };
    for (const auto& c : cases) {
        auto page = children_page(tree, 0, by_name, c.offset, c.limit);
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(names_of(page->items), c.names) << c.offset << "+" << c.limit;
        // The total is the number of children and not of items returned, and offset and limit come
        // back as they were asked for, even when the page is empty.
        EXPECT_EQ(page->total, 5u);
        EXPECT_EQ(page->offset, c.offset);
        EXPECT_EQ(page->limit, c.limit);
    }
}

TEST(ChildrenPage, FileGivesAnEmptyPageAndUnknownIdFails) {
    const ScanTree tree = sort_fixture();
    // Id 1 is the file "b". With no children, offset 0 already meets the child count of 0, so the
    // query returns before it looks at a first child.
    auto of_file = children_page(tree, 1, {}, 0, 10);
    ASSERT_TRUE(of_file.has_value());
    EXPECT_TRUE(of_file->items.empty());
    EXPECT_EQ(of_file->total, 0u);

    // Valid ids run from 0 to size - 1, so the size itself is the first invalid one. The largest
    // 32-bit value covers the far end.
    for (std::uint32_t id : {static_cast<std::uint32_t>(tree.size()), std::numeric_limits<std::uint32_t>::max()}) {
        auto missing = children_page(tree, id, {}, 0, 10);
        ASSERT_FALSE(missing.has_value());
        EXPECT_EQ(missing.error(), EngineError::invalid_node(id));
        EXPECT_EQ(missing.error().text(), "invalid node id " + std::to_string(id));
    }
}

TEST(NodeInfo, DescribesTheNodeAndItsShareOfTheRoot) {
    const ScanTree tree = sort_fixture();  // root: 10 + 10 + 30 + 0 + 20 = 70 bytes
    auto root = node_info(tree, 0);
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->path, "/scan/root");
    EXPECT_EQ(root->name, "root");
    EXPECT_EQ(root->logical_bytes, 70u);
    EXPECT_EQ(root->child_count, 5u);
    EXPECT_EQ(root->percent_of_root, 100.0);

    // The folder's sizes come from what it holds: x alone gives it 30 logical and 100 allocated
    // bytes. Its directory count is 1 although it has no subfolder, because a folder counts
    // itself, just as the link below has a symlink count of 1.
    auto folder = node_info(tree, 3);
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(folder->name, "a");
    EXPECT_EQ(folder->path, testing::below("/scan/root", "a"));
    EXPECT_EQ(folder->kind, NodeKind::directory);
    EXPECT_EQ(folder->allocated_bytes, std::optional<std::uint64_t>(100));
    EXPECT_EQ(folder->file_count, 1u);
    EXPECT_EQ(folder->directory_count, 1u);
    EXPECT_EQ(folder->child_count, 1u);
    // Exact equality of doubles works because the expression follows the order of operations in
    // the query, division first and then the factor 100. Multiplying first could round differently
    // in the last bit.
    EXPECT_EQ(folder->percent_of_root, 30.0 / 70.0 * 100.0);

    auto symlink = node_info(tree, 4);
    ASSERT_TRUE(symlink.has_value());
    EXPECT_EQ(symlink->kind, NodeKind::symlink);
    EXPECT_EQ(symlink->logical_bytes, 0u);
    // A link has no allocated size at all, which is distinct from a measured size of 0 such as the
    // one of "C" in this fixture.
    EXPECT_EQ(symlink->allocated_bytes, std::nullopt);
    EXPECT_EQ(symlink->symlink_count, 1u);
    EXPECT_EQ(symlink->child_count, 0u);

    auto missing = node_info(tree, 99);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), EngineError::invalid_node(99));
}

TEST(NodeInfo, SaysWhetherAFolderWasWalkedWholeAndWhyItCouldNotBeRead) {
    ScanTree tree = build_tree(dir("", {dir("locked", {}), dir("cut", {}), file("f", 1)}));
    // The mark and the recorded error are both needed. The query looks for messages only on behalf
    // of nodes that carry a read mark, so an error without its mark would leave the text empty.
    tree.add_mark(1, node_mark::read_error);
    tree.add_node_error(1, "Permission denied (os error 13)");
    // This mark alone decides whether a folder counts as complete. The folder that could not be
    // read stays complete, and this one gets no error text because its marks do not ask for one.
    tree.add_mark(2, node_mark::unfinished);
    struct Case {
        std::uint32_t id;
        bool complete;
        std::optional<std::string> error_text;
    };
    // The root stays without a text although an entry below it failed, since a message goes to the
    // item whose id the error names, here 1.
    const Case cases[] = {{0, true, std::nullopt}, {1, true, "Permission denied (os error 13)"}, {2, false, std::nullopt}, {3, true, std::nullopt}};
    for (const Case& c : cases) {
        auto info = node_info(tree, c.id);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->complete, c.complete) << c.id;
        EXPECT_EQ(info->error_text, c.error_text) << c.id;
    }
    // A page of children carries the same, read in one pass over the errors.
    auto page = children_page(tree, 0, SortSpec{SortKey::name, SortDirection::asc}, 0, 10);
    // By name the page reads cut, f, locked, so index 0 is the unfinished folder and index 2 the
    // one that could not be read.
    ASSERT_TRUE(page.has_value());
    ASSERT_EQ(page->items.size(), 3u);
    EXPECT_EQ(page->items[2].name, "locked");
    EXPECT_EQ(page->items[2].error_text, std::optional<std::string>("Permission denied (os error 13)"));
    EXPECT_FALSE(page->items[0].complete);
    EXPECT_EQ(page->items[0].error_text, std::nullopt);
}

// Dividing 0 by 0 in floating point gives NaN, which compares unequal to 0.0. The query therefore
// has to treat an empty root as its own case for these checks to hold.
TEST(NodeInfo, ShareIsZeroEverywhereWhenTheRootIsEmpty) {
    const ScanTree tree = build_tree(dir("", {file("empty", 0), dir("d", {}), link("l")}));
    for (std::uint32_t id = 0; id < tree.size(); ++id) {
        auto info = node_info(tree, id);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->percent_of_root, 0.0) << id;
    }
}

TEST(NodeChain, ListsTheNodesFromTheRootDown) {
    // ids: root 0; b 1, A 2, a 3, link 4, C 5; a/x 6
    const ScanTree tree = sort_fixture();
    // Only the root and the node carry their paths; a folder between is its parent's and its name.
    struct Case { std::uint32_t id; std::vector<std::uint32_t> ids; std::vector<std::string> paths; };
    // For id 6 the chain climbs 6, 3, 0 through the parents and is returned in reverse. The empty
    // string in the middle is the folder "a", which is neither the root nor the node asked for.
    const Case cases[] = {
        {0, {0}, {"/scan/root"}},
        {3, {0, 3}, {"/scan/root", below("/scan/root", "a")}},
        {6, {0, 3, 6}, {"/scan/root", "", below("/scan/root", "a/x")}},
    };
    for (const auto& c : cases) {
        const auto chain = node_chain(tree, c.id);
        ASSERT_TRUE(chain.has_value()) << c.id;
        std::vector<std::uint32_t> ids;
        std::vector<std::string> paths;
        for (const auto& info : chain->items) {
            ids.push_back(info.id);
            paths.push_back(info.path);
            // Apart from the path, a record in a chain must equal the one that a single lookup
            // gives. The path is copied over first because the folders between leave it empty on
            // purpose.
            NodeInfo full = node_info(tree, info.id).value();
            full.path = info.path;
            EXPECT_EQ(info, full) << info.id;
        }
        EXPECT_EQ(ids, c.ids) << c.id;
        EXPECT_EQ(paths, c.paths) << c.id;
    }
    // The fixture has seven nodes, 0 to 6, so 7 is the first invalid id.
    EXPECT_EQ(node_chain(tree, 7).error(), EngineError::invalid_node(7));
}

// A folder `depth` levels below the root, every name `name_size` bytes, with `files` files in it.
ScanTree deep_tree(std::size_t depth, std::size_t name_size, std::size_t files) {
    // The nodes form a single line of folders with the files at its end, so there are 1 + depth +
    // files of them, and the last id belongs to a file whenever at least one was asked for.
    // Callers rely on that to reach the deepest folder.
    ScanTree tree("/deep");
    std::uint32_t parent = tree.push_node("deep", std::nullopt, NodeKind::directory, 0, std::nullopt);
    for (std::size_t level = 0; level < depth; ++level)
        parent = tree.push_node(std::string(name_size, static_cast<char>('a' + level % 26)), parent, NodeKind::directory, 0,
                                std::nullopt);
    // All files have the same size of 1 byte, so neither a size order nor the quick rejection of
    // smaller candidates can favour one of them.
    for (std::size_t i = 0; i < files; ++i) tree.push_node("f" + std::to_string(i), parent, NodeKind::file, 1, std::nullopt);
    tree.finalize_all();
    return tree;
}

// The answers about a deep node grow with its path, not with the square of its depth: 400
// folders of 250-byte names make a 100 KB path, and every ancestor's path would be 20 MB.
TEST(NodeChain, GrowsWithTheDepthNotItsSquare) {
    const ScanTree tree = deep_tree(400, 250, 1);
    const auto file = static_cast<std::uint32_t>(tree.size() - 1);
    const auto chain = node_chain(tree, file);
    ASSERT_TRUE(chain.has_value());
    // One root, 400 folders and one file make 402 records, so the file sits at index 401.
    ASSERT_EQ(chain->items.size(), 402u);
    EXPECT_EQ(chain->items.back().path, tree.node_path(file).value());
    std::size_t held = 0;  // what the records hold, before any JSON is written
    for (const NodeInfo& info : chain->items) held += info.path.size();
    // The path of the file is 5 bytes for "/deep", 400 times 251 for the folders with their
    // separators, and 3 for "/f0", or 100,408 in all. With the root's own 5 bytes the records hold
    // far less than twice that, while one more long path from a folder near the bottom would break
    // the bound.
    EXPECT_LT(held, 2 * chain->items.back().path.size());
    const std::string text = json::to_json(*chain);
    // The one long path and the 400 folder names take about 200 KB together, which leaves roughly
    // 520 bytes for the other fields of each record. Paths for the folders between would exceed
    // this many times over.
    EXPECT_LT(text.size(), 400u * 1024) << "an answer of " << text.size() << " bytes";
    // The document is parsed inside a lambda so that the result can be const. It owns the parsed
    // values, so it has to outlive the lookups below.
    const auto parsed = [&] {
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        return document;
    }();
    ASSERT_TRUE(parsed.IsArray());
    EXPECT_STREQ(parsed[0]["path"].GetString(), "/deep");
    // A path left empty in the record is written as null, so a reader can tell that it was left
    // out and does not take it for an empty path.
    EXPECT_TRUE(parsed[1]["path"].IsNull());
    EXPECT_EQ(parsed[1]["name"].GetStringLength(), 250u);
    EXPECT_EQ(parsed[401]["path"].GetStringLength(), tree.node_path(file)->size());
}

// A list whose records would hold more than max_answer_record_bytes of paths refuses instead of
// building them: 400 files in a folder whose path is 100 KB is 40 MB of paths.
TEST(AnswerBudget, ListsPastTheLimitRefuse) {
    const ScanTree tree = deep_tree(400, 250, 400);
    // The last node is a file, and its parent is the deepest folder, the one that holds all 400
    // files.
    const std::uint32_t folder = tree.node(static_cast<std::uint32_t>(tree.size() - 1)).parent.value();
    const EngineError refused = EngineError::too_large(max_answer_record_bytes);
    // The limit is 32 << 20 = 33,554,432 bytes. At about 100,400 bytes a path it is passed near
    // the 335th record, so 400 items are refused and 200 items, some 20 million bytes, fit.
    EXPECT_EQ(children_page(tree, folder, SortSpec{}, 0, 400).error(), refused);
    EXPECT_EQ(top_items(tree, TopKind::files, 400).error(), refused);
    // The text also matches the folders whose names consist of the letter f, which are levels 5,
    // 31 and so on up to 395, sixteen in all. Even if all of them are among the 400 kept, at least
    // 384 files remain, and their paths alone pass the limit.
    EXPECT_EQ(find_by_name(tree, NameMatch("f"), 400).error(), refused);
    // Fewer items fit.
    EXPECT_EQ(children_page(tree, folder, SortSpec{}, 0, 200)->items.size(), 200u);
    EXPECT_EQ(top_items(tree, TopKind::files, 200)->size(), 200u);
    EXPECT_EQ(find_by_name(tree, NameMatch("f"), 200)->items.size(), 200u);
}

TEST(TopItems, ListsLargestFirstWithDescendingNamesOnEqualSizes) {
    // The folders weigh d 50 + 5 = 55, inner 5 and e 0. The root, with 60, would lead that list if
    // it were a candidate. The two files named "a" have ids 1 and 8 and tie on size and name, so
    // the id alone orders them.
    const ScanTree tree = build_tree(dir("", {
        file("a", 5),
        file("B", 5),
        link("huge-link"),
        dir("d", {file("big", 50), dir("inner", {file("a", 5)})}),
        dir("e", {}),
    }));
    struct Case { TopKind kind; std::uint64_t limit; std::vector<std::string> names; };
    // Equal sizes are listed with names descending, so B comes before both files named "a". The
    // limit of 2 cuts through that tie and has to keep B.
    const Case cases[] = {
        {TopKind::files, 10, {"big", "B", "a", "a"}},
        {TopKind::files, 2, {"big", "B"}},
        {TopKind::files, 0, {}},
        {TopKind::directories, 10, {"d", "inner", "e"}},  // never the root
        {TopKind::directories, 1, {"d"}},
    };
    for (const auto& c : cases) {
        const auto items = top_items(tree, c.kind, c.limit).value();
        EXPECT_EQ(names_of(items), c.names) << (c.kind == TopKind::files ? "files " : "directories ") << c.limit;
    }
    // Fully equal files keep id order: the shallower "a" was recorded first.
    const auto files = top_items(tree, TopKind::files, 10).value();
    ASSERT_EQ(files.size(), 4u);
    EXPECT_LT(files[2].id, files[3].id);
    EXPECT_EQ(files[3].path, testing::below("/scan/root", "d/inner/a"));
}

TEST(TopItems, RootThatIsAFileIsTheOnlyFileAndNoFolder) {
    ScanTree tree("/scan/file.bin");
    // The tree is this one node with id 0. The search for files starts at the root and finds it,
    // while the search for folders starts at id 1, which is already the end.
    tree.push_node("file.bin", std::nullopt, NodeKind::file, 42, 4096);
    const auto files = top_items(tree, TopKind::files, 5).value();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].id, 0u);
    EXPECT_EQ(files[0].path, "/scan/file.bin");
    EXPECT_EQ(files[0].percent_of_root, 100.0);
    EXPECT_TRUE(top_items(tree, TopKind::directories, 5)->empty());
    const auto stats = extension_breakdown(tree, 5);
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0], (ExtensionStat{"bin", 42, 4096, 1}));
}

TEST(ExtensionBreakdown, GroupsFilesByLabelLargestFirst) {
    const ScanTree tree = build_tree(dir("", {
        file("Photo.JPG", 100, 4096),
        file("b.jpg", 50),
        file("archive.tar.gz", 70),
        file(".bashrc", 3),
        file("README", 4),
        file("trailing.", 5, 8),
        dir("photos.jpg", {file("x.GZ", 30, 10)}),  // a folder with a dot is not grouped
        link("l.jpg"),
        file("z.txt", 12),
        file("y.md", 12),
    }));
    const auto stats = extension_breakdown(tree, 100);
    // The jpg total is 100 + 50 = 150, and its allocated size is the 4096 of the one measured
    // file, since an unmeasured size adds nothing. The group without an extension sums 3 + 4 + 5 =
    // 12 and so ties with md and txt. The allocated size stays empty only where no file of the
    // group was measured.
    const std::vector<ExtensionStat> expected = {
        {"jpg", 150, 4096, 2},
        {"gz", 100, 10, 2},
        {"md", 12, std::nullopt, 1},   // equal totals: labels ascending
        {"no extension", 12, 8, 3},
        {"txt", 12, std::nullopt, 1},
    };
    EXPECT_EQ(stats, expected);
    EXPECT_EQ(labels_of(extension_breakdown(tree, 2)), (std::vector<std::string>{"jpg", "gz"}));
    EXPECT_TRUE(extension_breakdown(tree, 0).empty());
}

TEST(ExtensionBreakdown, GroupsByLabelTextWhateverItsLength) {
    const ScanTree tree = build_tree(dir("", {
        file("a.Markdown", 1),
        file("b.markdowN", 2),
        file("c.markdowns", 4),
        file("d.No Extension", 8),  // its label reads like the label of files without one
        file("e", 16),
    }));
    // "markdown" and "markdowns" agree in their first eight letters, so the whole label has to
    // decide the group. The label "No Extension", once lowered, joins the files that have none: 8
    // + 16 = 24 bytes.
    const std::vector<ExtensionStat> expected = {
        {"no extension", 24, std::nullopt, 2},
        {"markdowns", 4, std::nullopt, 1},
        {"markdown", 3, std::nullopt, 2},
    };
    EXPECT_EQ(extension_breakdown(tree, 10), expected);
}

TEST(ExtensionBreakdown, SumsSaturateInsteadOfWrapping) {
    // With wrapping arithmetic the logical sum, 5 more than the largest value minus 1, would come
    // out as 3 and the allocated one as 4. Both have to stop at the largest value, while the file
    // count still reaches 2.
    const ScanTree tree = build_tree(dir("", {file("a.iso", max_u64 - 1, max_u64), file("b.iso", 5, 5)}));
    const auto stats = extension_breakdown(tree, 10);
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0], (ExtensionStat{"iso", max_u64, max_u64, 2}));
}

// Names that are not valid UTF-8 are compared and grouped as the text the page shows, in which
// each invalid sequence reads U+FFFD. Every file here is 7 bytes, so sizes never decide.
constexpr const char* grin = "a\xf0\x9f\x98\x80";         // "a😀"
constexpr const char* real_replacement = "a\xef\xbf\xbd";  // "a�" written as text
ScanTree text_fixture() {
    // The names that read alike have ids 2, 4 and 6 with other entries between them, so their
    // expected order depends on the id tie-break and not on their being neighbours.
    return build_tree(dir("", {
        file(grin, 7),
        file("a\xff", 7),      // reads "a�"
        file("b", 7),
        file(real_replacement, 7),
        file("A\xfe", 7),      // reads "A�": equal to "a�" when folded, the capital first
        file("a\xf0\x9f", 7),  // a cut-off sequence is one U+FFFD: "a�" again
    }));
}

TEST(NamesAsText, OrderChildrenAndLargestItemsByTheirText) {
    const ScanTree tree = text_fixture();
    // The three names reading "a�" are equal, so they keep their listing order in both directions.
    struct Case { const char* label; std::vector<std::string> names; };
    // The text form changes the order: as a raw byte 0xFF would sort after the 0xF0 that starts
    // the emoji, but U+FFFD starts with 0xEF and so comes before it. Descending is no mirror image
    // of ascending here, because ids break ties upwards in both.
    const Case cases[] = {
        {"by name asc", {"A\xfe", "a\xff", real_replacement, "a\xf0\x9f", grin, "b"}},
        {"by name desc", {"b", grin, "a\xff", real_replacement, "a\xf0\x9f", "A\xfe"}},
        {"largest files", {"b", grin, "a\xff", real_replacement, "a\xf0\x9f", "A\xfe"}},
    };
    const auto asc = children_page(tree, 0, {SortKey::name, SortDirection::asc}, 0, 10);
    const auto desc = children_page(tree, 0, {SortKey::name, SortDirection::desc}, 0, 10);
    ASSERT_TRUE(asc && desc);
    // The answers are matched to the cases by index, so both arrays have to keep the same order.
    const std::vector<std::string> answers[] = {names_of(asc->items), names_of(desc->items),
                                                names_of(top_items(tree, TopKind::files, 10).value())};
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(answers[i], cases[i].names) << cases[i].label;
    // Records and paths keep the raw bytes, so the actions still reach the real entry.
    EXPECT_EQ(asc->items[1].path, below("/scan/root", "a\xff"));
}

TEST(NamesAsText, ExtensionsThatReadTheSameShareOneGroup) {
    const ScanTree tree = build_tree(dir("", {
        file("x.\xff", 1),
        file("y.\xfe", 2),
        file("z.\xef\xbf\xbd", 4),
        file("w.\xe2\x82", 8),                      // cut off: one U+FFFD
        file("v.\xe2\x82\xac", 16),                // "€", valid: a group of its own
        file("u.ABCDEFG\xff", 32),                  // longer than a packed label
        file("t.abcdefg\xef\xbf\xbd", 64),
        file("s.\xff\xff", 128),                     // two invalid bytes: "��"
    }));
    // The file sizes are distinct powers of two, so a total shows exactly which files were
    // grouped: 15 is 1 + 2 + 4 + 8, and 96 is 32 + 64.
    const std::vector<ExtensionStat> expected = {
        {"\xef\xbf\xbd\xef\xbf\xbd", 128, std::nullopt, 1},
        {"abcdefg\xef\xbf\xbd", 96, std::nullopt, 2},
        {"\xe2\x82\xac", 16, std::nullopt, 1},
        {"\xef\xbf\xbd", 15, std::nullopt, 4},
    };
    EXPECT_EQ(extension_breakdown(tree, 10), expected);
}

// Sizes are all different except where a case is about ties.
ScanTree find_fixture() {
    // The entries directly below the root take ids 1 to 10 before those inside Photos. The two
    // 40-byte names have ids 5 and 6, which fixes their order in the results.
    return build_tree(dir("", {
        dir("Photos", {
            file("IMG_001.JPG", 300),
            file("img_002.jpg", 200),
            file("notes.txt", 50),
            dir("old", {file("img_003.jpeg", 100)}),
        }),
        file("core.1", 10),
        file("core.12", 20),
        file("Core", 5),
        file("caf\xc3\xa9.txt", 40),   // café.txt
        file("CAF\xc3\x89.TXT", 40),   // CAFÉ.TXT, as large: the lower id first
        file("a\xff.bin", 7),          // reads "a�.bin"
        file("libx.so", 1000),
        file("libx.so.1", 900),
        link("img-link"),
    }));
}

TEST(FindByName, FindsNamesByTextOrGlobLargestFirst) {
    const ScanTree tree = find_fixture();
    struct Case {
        std::string query;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"img", {"IMG_001.JPG", "img_002.jpg", "img_003.jpeg", "img-link"}},
        {"IMG_00", {"IMG_001.JPG", "img_002.jpg", "img_003.jpeg"}},
        {"caf", {"caf\xc3\xa9.txt", "CAF\xc3\x89.TXT"}},
        {"\xc3\xa9", {"caf\xc3\xa9.txt"}},  // only ASCII letters fold
        {"\xc3\x89", {"CAF\xc3\x89.TXT"}},
        {"Photos", {"Photos"}},             // folders are found too
        {"old", {"old"}},
        {"root", {}},                       // the scanned folder itself is not a find
        {"a\xef\xbf\xbd", {"a\xff.bin"}},   // a name that is not UTF-8 is found by the text it shows
        {"*.jpg", {"IMG_001.JPG", "img_002.jpg"}},
        {"core.?", {"core.1"}},
        {"core*", {"core.12", "core.1", "Core"}},
        {"*.so", {"libx.so"}},
        {"*.so*", {"libx.so", "libx.so.1"}},
        {"caf?.txt", {"caf\xc3\xa9.txt", "CAF\xc3\x89.TXT"}},
        {"caf??.txt", {}},
        {"a?.bin", {"a\xff.bin"}},
        {"*o*o*", {"Photos"}},
        {"*s*o*", {"libx.so", "libx.so.1"}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        const FoundNodes found = find_by_name(tree, NameMatch(c.query), 100).value();
        EXPECT_EQ(names_of(found.items), c.names) << c.query;
        // The limit is above the number of matches in these cases, so the total must equal the
        // number of items returned.
        EXPECT_EQ(found.total, c.names.size()) << c.query;
    }
    // The records are those of every other query, raw bytes in the path.
    const FoundNodes found = find_by_name(tree, NameMatch("a?.bin"), 100).value();
    ASSERT_EQ(found.items.size(), 1u);
    EXPECT_EQ(found.items[0], node_info(tree, found.items[0].id).value());
    EXPECT_EQ(found.items[0].path, below("/scan/root", "a\xff.bin"));
}

TEST(FindByName, KeepsTheLimitLargestAndCountsEveryMatch) {
    // Equal sizes keep the listing order (the node id), wherever they sit in the tree.
    const ScanTree tree = build_tree(dir("", {
        file("m1", 5), dir("d", {file("m2", 9), file("m3", 5)}), file("m4", 9), file("m5", 1), file("x", 100),
    }));
    struct Case {
        std::uint64_t limit;
        std::vector<std::string> names;
    };
    // A limit of 0 keeps nothing but still counts the matches. The largest limit is cut down to
    // the number of nodes before room for the selection is set.
    const Case cases[] = {
        {0, {}},
        {1, {"m4"}},
        {2, {"m4", "m2"}},
        {4, {"m4", "m2", "m1", "m3"}},
        {5, {"m4", "m2", "m1", "m3", "m5"}},
        {max_u64, {"m4", "m2", "m1", "m3", "m5"}},
    };
    for (const Case& c : cases) {
        const FoundNodes found = find_by_name(tree, NameMatch("m"), c.limit).value();
        EXPECT_EQ(names_of(found.items), c.names) << c.limit;
        EXPECT_EQ(found.total, 5u) << c.limit;
    }
}

// ---- Against a reference: the full stable sorts the orderings are defined by. ----

std::string folded(std::string_view name) {
    // Works on a copy and changes only the bytes from A to Z, so the bytes of multi-byte
    // characters pass through unaltered.
    std::string copy(name);
    for (char& c : copy)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return copy;
}

// A node as the reference ordering sees it, its folded name made once.
struct ReferenceNode {
    NodeView node;
    std::string folded_name;
};

// The children ordering as a plain "less than", written independently of the queries.
bool reference_less(const ReferenceNode& a, const ReferenceNode& b, SortSpec sort) {
    // Names are compared here as stored and not as their text form. That gives the same order only
    // because the generated names are valid UTF-8.
    const auto three_way = [](const auto& x, const auto& y) { return x < y ? -1 : (x == y ? 0 : 1); };
    const auto rank = [](NodeKind k) {
        return k == NodeKind::directory ? 0 : k == NodeKind::file ? 1 : k == NodeKind::symlink ? 2 : 3;
    };
    const NodeView& x = a.node;
    const NodeView& y = b.node;
    int r = 0;
    switch (sort.by) {
        case SortKey::name: break;
        case SortKey::logical_bytes: r = three_way(x.logical_bytes, y.logical_bytes); break;
        case SortKey::allocated_bytes:
            r = three_way(x.allocated_bytes.value_or(x.logical_bytes), y.allocated_bytes.value_or(y.logical_bytes));
            if (r == 0) r = three_way(x.logical_bytes, y.logical_bytes);
            break;
        case SortKey::kind: r = three_way(rank(x.kind), rank(y.kind)); break;
    }
    if (r == 0) r = three_way(a.folded_name, b.folded_name);
    if (r == 0) r = three_way(x.name, y.name);
    // Equal nodes give false in both directions, as a sort predicate must. Negating the ascending
    // answer would instead claim that equal nodes come before each other.
    return sort.direction == SortDirection::desc ? r > 0 : r < 0;
}

// The ids have to be passed in ascending order: a stable sort leaves equal nodes as it found them,
// and that replaces the explicit id tie-break of the queries.
std::vector<std::uint32_t> reference_sorted(const ScanTree& tree, const std::vector<std::uint32_t>& ids, SortSpec sort) {
    std::vector<ReferenceNode> nodes;
    for (std::uint32_t id : ids) nodes.push_back({tree.node(id), folded(tree.name(id))});
    std::stable_sort(nodes.begin(), nodes.end(),
                     [&](const ReferenceNode& a, const ReferenceNode& b) { return reference_less(a, b, sort); });
    std::vector<std::uint32_t> sorted;
    for (const auto& node : nodes) sorted.push_back(node.node.id);
    return sorted;
}

// Many equal sizes and names that differ only in case, so every tie-break is exercised.
ScanTree random_tree(unsigned seed, std::size_t entries) {
    // A fixed seed repeats the same sequence of draws, so a failure reported with its seed can be
    // run again.
    std::mt19937 random(seed);
    const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    const char* stems[] = {"a", "A", "b", "B", "ab", "Ab", "a_", "readme", "README", ".hidden", "\xc3\xa9t\xc3\xa9"};
    const char* extensions[] = {"", ".txt", ".TXT", ".Txt", ".gz", ".tar.gz", ".", ".JPG", ".jpg", ".md",
                                ".o", ".O", ".log", ".a_b", ".Markdown", ".markDOWN"};
    ScanTree tree("/gen");
    tree.push_node("gen", std::nullopt, NodeKind::directory, 0, std::nullopt);
    std::vector<std::uint32_t> pending{0};
    // The size is checked between folders and not between entries, so the tree can exceed the
    // requested number by up to 38 nodes. It can also stay smaller if no folders are left to fill.
    while (!pending.empty() && tree.size() < entries) {
        const std::uint32_t parent = pending.back();
        pending.pop_back();
        const std::uint32_t count = pick(40);
        std::vector<std::uint32_t> subdirectories;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t roll = pick(100);
            // Of 100 equally likely rolls, 0 to 14 make a folder, 15 to 19 a link and the
            // remaining 80 a file.
            const NodeKind kind = roll < 15 ? NodeKind::directory : roll < 20 ? NodeKind::symlink : NodeKind::file;
            std::string name = std::string(stems[pick(std::size(stems))]) +
                               (kind == NodeKind::file ? extensions[pick(std::size(extensions))] : "");
            // Only eight sizes are possible, 0 to 3584 in steps of 512, so equal sizes are
            // frequent and the names and ids have to decide often.
            const std::uint64_t size = kind == NodeKind::file ? pick(8) * 512 : 0;
            std::optional<std::uint64_t> allocated;
            if (kind != NodeKind::symlink && pick(3) != 0) allocated = pick(4) * 4096;
            const auto id = tree.push_node(name, parent, kind, size, allocated);
            if (kind == NodeKind::directory) subdirectories.push_back(id);
        }
        // Subfolders wait until all entries of their parent are recorded, which keeps the ids of
        // siblings consecutive, as the queries expect when they count up from the first child.
        // Adding them in reverse makes the first one listed the next one filled.
        pending.insert(pending.end(), subdirectories.rbegin(), subdirectories.rend());
    }
    tree.finalize_all();
    return tree;
}

// Ids tell apart nodes that share name and size, which comparing names would not do in these trees
// full of ties.
std::vector<std::uint32_t> ids_of(const std::vector<NodeInfo>& items) {
    std::vector<std::uint32_t> ids;
    for (const auto& item : items) ids.push_back(item.id);
    return ids;
}

// Cuts one page out of a fully sorted list. Both ends are held within the list before anything is
// added, so offset 2 and limit 5 on four ids give the range 2 to 4, and a huge limit does not
// overflow.
std::vector<std::uint32_t> first(std::vector<std::uint32_t> ids, std::uint64_t offset, std::uint64_t limit) {
    const auto begin = std::min<std::uint64_t>(offset, ids.size());
    const auto end = begin + std::min<std::uint64_t>(limit, ids.size() - begin);
    return {ids.begin() + static_cast<std::ptrdiff_t>(begin), ids.begin() + static_cast<std::ptrdiff_t>(end)};
}

// Runs from nothing through partial selections to 17 and 100, which are already more than the nine
// extension groups of the breakdown test.
constexpr std::uint64_t reference_limits[] = {0, 1, 3, 17, 100};

TEST(QueriesAgainstFullSort, ChildrenPagesMatchAStableSortOfAllSiblings) {
    for (unsigned seed : {1u, 2u}) {
        const ScanTree tree = random_tree(seed, 2000);
        for (std::uint32_t id = 0; id < tree.size(); ++id) {
            const NodeView node = tree.node(id);
            // With fewer than two children there is nothing to order.
            if (node.child_count < 2) continue;
            std::vector<std::uint32_t> children(node.child_count);
            for (std::uint32_t i = 0; i < node.child_count; ++i) children[i] = node.first_child + i;
            for (auto by : {SortKey::name, SortKey::logical_bytes, SortKey::allocated_bytes, SortKey::kind}) {
                for (auto direction : {SortDirection::asc, SortDirection::desc}) {
                    const SortSpec sort{by, direction};
                    const auto expected = reference_sorted(tree, children, sort);
                    // The pages are the single first child, a window that starts inside the list
                    // and the whole list. A folder holds at most 39 entries here, so 1000 takes
                    // them all, and for a folder of two children the middle page is empty.
                    const std::pair<std::uint64_t, std::uint64_t> pages[] = {{0, 1}, {2, 5}, {0, 1000}};
                    for (const auto& [offset, limit] : pages) {
                        auto page = children_page(tree, id, sort, offset, limit);
                        ASSERT_TRUE(page.has_value());
                        ASSERT_EQ(ids_of(page->items), first(expected, offset, limit))
                            << "seed " << seed << " node " << id << " key " << static_cast<int>(by)
                            << " direction " << static_cast<int>(direction) << " " << offset << "+" << limit;
                    }
                }
            }
        }
    }
}

TEST(QueriesAgainstFullSort, TopItemsMatchAStableSortOfAllCandidates) {
    for (unsigned seed : {4u, 5u}) {
        const ScanTree tree = random_tree(seed, 4000);
        for (auto kind : {TopKind::files, TopKind::directories}) {
            std::vector<std::uint32_t> candidates;
            // Starts after the root, which is a folder in these trees and is never listed among
            // the largest folders. Counting upwards also gives the ascending ids that the
            // reference sort needs.
            for (std::uint32_t id = 1; id < tree.size(); ++id)
                if (tree.kind(id) == (kind == TopKind::files ? NodeKind::file : NodeKind::directory))
                    candidates.push_back(id);
            const auto expected = reference_sorted(tree, candidates, {SortKey::logical_bytes, SortDirection::desc});
            for (std::uint64_t limit : reference_limits) {
                EXPECT_EQ(ids_of(top_items(tree, kind, limit).value()), first(expected, 0, limit))
                    << "seed " << seed << " kind " << static_cast<int>(kind) << " limit " << limit;
            }
            // A limit far above the number of nodes must return all candidates in full order.
            EXPECT_EQ(ids_of(top_items(tree, kind, max_u64).value()), expected);
        }
    }
}

TEST(QueriesAgainstFullSort, ExtensionBreakdownMatchesGroupingThenSortingAll) {
    const ScanTree tree = random_tree(6, 20000);
    std::map<std::string, ExtensionStat> groups;
    for (std::uint32_t id = 0; id < tree.size(); ++id) {
        const NodeView node = tree.node(id);
        if (node.kind != NodeKind::file) continue;
        // Labels come from the function under test elsewhere, so this checks the grouping, the
        // sums and the order, and not how a label is derived.
        const auto label = extension_label(node.name);
        auto& group = groups.try_emplace(label, ExtensionStat{label, 0, std::nullopt, 0}).first->second;
        group.logical_bytes = saturating_add(group.logical_bytes, node.logical_bytes);
        group.allocated_bytes = combine_optional(group.allocated_bytes, node.allocated_bytes);
        ++group.file_count;
    }
    std::vector<ExtensionStat> expected;
    for (auto& [label, stat] : groups) expected.push_back(stat);  // label order
    // The map has already put the groups in label order, and the stable sort by size keeps it, so
    // equal totals end up with labels ascending.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.logical_bytes > b.logical_bytes; });
    // The sixteen endings fold into nine labels: "" and "." give no extension, .gz and .tar.gz
    // share one, and the spellings that differ only in case fall together. The count also shows
    // that the tree was large enough to produce all of them.
    ASSERT_EQ(expected.size(), 9u);
    for (std::uint64_t limit : reference_limits) {
        const auto kept = expected.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(limit, expected.size()));
        EXPECT_EQ(extension_breakdown(tree, limit), std::vector<ExtensionStat>(expected.begin(), kept)) << limit;
    }
}

// A glob as a plain recursive definition over characters, to check the one-pass matcher by.
bool reference_glob(std::string_view pattern, std::string_view name) {
    // Takes the length of a character from its first byte, which is valid only at the start of a
    // character in valid UTF-8. Literal bytes are matched one at a time, but equal bytes on both
    // sides bring pattern and name to the next character together.
    const auto length = [](std::string_view s) {
        const auto lead = static_cast<unsigned char>(s.front());
        return std::size_t{lead < 0x80 ? 1u : lead < 0xE0 ? 2u : lead < 0xF0 ? 3u : 4u};
    };
    if (pattern.empty()) return name.empty();
    // A star matches nothing, or takes one character and stays in the pattern. For "*ab" against
    // "aab" the empty choice fails at the second letter, and taking the first "a" leaves "ab"
    // against "ab". Trying both ways can grow quickly, which is bearable for the short names used
    // here.
    if (pattern.front() == '*')
        return reference_glob(pattern.substr(1), name) || (!name.empty() && reference_glob(pattern, name.substr(length(name))));
    if (name.empty()) return false;
    if (pattern.front() == '?') return reference_glob(pattern.substr(1), name.substr(length(name)));
    // Letters are compared exactly, so the caller has to fold both the pattern and the name first.
    return pattern.front() == name.front() && reference_glob(pattern.substr(1), name.substr(1));
}

TEST(QueriesAgainstFullSort, FindMatchesFilteringThenSortingAll) {
    const ScanTree tree = random_tree(8, 4000);
    const std::string queries[] = {"a", "READ", "b.t", ".", "\xc3\xa9t", "*.txt", "a?.*", "*a*b*", "?", "*.?", "*\xc3\xa9?\xc3\xa9*"};
    for (const std::string& query : queries) {
        const bool glob = query.find_first_of("*?") != std::string::npos;
        std::vector<std::uint32_t> matched;
        for (std::uint32_t id = 1; id < tree.size(); ++id) {
            const std::string name = folded(tree.name(id));
            // A query without wildcards may be found anywhere in the folded name, while a glob has
            // to cover the whole of it.
            if (glob ? reference_glob(folded(query), name) : name.find(folded(query)) != std::string::npos) matched.push_back(id);
        }
        // Only the size is compared. Matches were collected by ascending id, so equal sizes stay
        // in id order, and unlike in the list of largest items the name plays no part in a tie.
        std::stable_sort(matched.begin(), matched.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return tree.logical_bytes(a) > tree.logical_bytes(b); });
        // Guards against a query that matches nothing, for which the comparisons below would hold
        // without testing any order.
        ASSERT_FALSE(matched.empty()) << query;
        for (std::uint64_t limit : reference_limits) {
            const FoundNodes found = find_by_name(tree, NameMatch(query), limit).value();
            EXPECT_EQ(ids_of(found.items), first(matched, 0, limit)) << query << " limit " << limit;
            // The total counts all matches whatever the limit, including a limit of 0.
            EXPECT_EQ(found.total, matched.size()) << query;
        }
    }
}

}  // namespace
}  // namespace corvane

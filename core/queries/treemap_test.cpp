/*
 * Builds small trees in memory, lays them out as treemaps and inspects the returned tiles. Three
 * tests hand their map to one shared checker, which walks the tiles in pre-order, rebuilds the
 * nesting from their depths and counts how often each pixel is covered. The other tests compare
 * names, colours, flags or whole tiles on trees whose sizes are chosen so that the expected result
 * can be worked out by hand. No state is carried from one test to the next.
 */
#include "core/queries/treemap.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/testing/tree_builder.hpp"

namespace corvane {
namespace {

using testing::build_tree;
using testing::dir;
using testing::Entry;
using testing::file;

// A tile is a leaf when the next tile is not one level deeper (pre-order).
bool is_leaf(const std::vector<TreemapTile>& tiles, std::size_t i) {
    return i + 1 == tiles.size() || tiles[i + 1].depth <= tiles[i].depth;
}

// Shared edges count as inside, since the contents of a split folder reach right up to its border.
bool inside(const TreemapTile& inner, const TreemapTile& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Climbs the parent links until the root, which has no parent. The walk starts at the node itself,
// so a node counts as its own descendant.
bool descends_from(const ScanTree& tree, std::uint32_t id, std::uint32_t ancestor) {
    for (std::optional<std::uint32_t> at = id; at; at = tree.node(*at).parent)
        if (*at == ancestor) return true;
    return false;
}

// What must hold of every map: leaves cover the rectangle exactly once; every tile lies inside
// the tile it is nested in, and names a node below it (or the folder itself, for its rest);
// a file's area is its share of the rectangle within the rounding of its edges.
void expect_sound_map(const ScanTree& tree, const TreemapRequest& request, const Treemap& map) {
    const std::size_t pixels = std::size_t{request.width} * request.height;
    EXPECT_LE(map.tiles.size(), std::min(pixels / 4, max_treemap_tiles));
    std::vector<int> cover(pixels, 0);
    std::vector<std::size_t> open;  // index of the enclosing tile at each depth
    for (std::size_t i = 0; i < map.tiles.size(); ++i) {
        const TreemapTile& tile = map.tiles[i];
        // These four checks must stop the function rather than just record a failure: the pixel
        // loop below indexes the cover with these coordinates, and a tile past the edge would
        // write outside the vector.
        ASSERT_GT(tile.width, 0u);
        ASSERT_GT(tile.height, 0u);
        ASSERT_LE(tile.x + tile.width, request.width);
        ASSERT_LE(tile.y + tile.height, request.height);
        // The list holds one index per level down to the previous tile, so a tile may go at most
        // one level deeper than that one. The first tile meets an empty list and must have depth
        // 0.
        ASSERT_LE(tile.depth, open.size()) << "tile " << i << " skips a level";
        // Closes the tiles that ended before this one. After a tile at depth 2 the list holds
        // three indexes; a next tile at depth 1 cuts it to one, leaving the root as its parent.
        open.resize(tile.depth);
        if (tile.depth > 0) {
            const TreemapTile& parent = map.tiles[open.back()];
            EXPECT_TRUE(inside(tile, parent)) << "tile " << i;
            EXPECT_TRUE(tile.id == parent.id || descends_from(tree, tile.id, parent.id)) << "tile " << i;
        } else {
            EXPECT_EQ(tile.id, request.node);
        }
        open.push_back(i);
        // A split folder's tile is covered by its contents, so counting it too would give its
        // pixels a cover of 2.
        if (!is_leaf(map.tiles, i)) continue;
        for (std::uint32_t y = tile.y; y < tile.y + tile.height; ++y)
            for (std::uint32_t x = tile.x; x < tile.x + tile.width; ++x) ++cover[std::size_t{y} * request.width + x];
        if (tree.kind(tile.id) == NodeKind::file) {
            const double expected = static_cast<double>(measured_size(tree, tile.id, request.measure)) /
                                    static_cast<double>(map.total_bytes) * static_cast<double>(pixels);
            const double area = static_cast<double>(tile.width) * tile.height;
            // Rounding moves each edge by up to half a pixel, so a side changes by at most 1 and
            // the area by at most width + height + 1.
            EXPECT_NEAR(area, expected, tile.width + tile.height + 1.0) << "file tile " << tile.id;
        }
    }
    // A map without tiles covers nothing and passes here; tests that need tiles have to check for
    // them separately.
    if (map.tiles.empty()) return;
    for (std::size_t p = 0; p < pixels; ++p) ASSERT_EQ(cover[p], 1) << "pixel " << p % request.width << "," << p / request.width;
}

Entry many_files(std::string name, int count, std::uint64_t size) {
    Entry folder = dir(std::move(name), {});
    for (int i = 0; i < count; ++i) folder.children.push_back(file("f" + std::to_string(i) + ".dat", size));
    return folder;
}

// The sizes add up to 20470 bytes: photos 9240, video.mp4 9000, code 1530, notes.txt 700. By
// extension mp4 leads with 9000, ahead of jpg with 8040 once upper and lower case are joined.
// Other tests rely on these sums.
Entry mixed_tree() {
    return dir("", {
        dir("photos", {file("a.jpg", 5000), file("b.JPG", 3000), file("c.png", 1200), file("d.jpg", 40)}),
        dir("code", {dir("src", {file("main.cpp", 900), file("util.cpp", 300), file("util.h", 80)}),
                     file("README", 250), dir("empty", {})}),
        file("video.mp4", 9000),
        file("notes.txt", 700),
        file("zero.bin", 0),
    });
}

TEST(TreemapLayout, HoldsItsInvariantsOnATableOfTrees) {
    // The huge file takes nearly the whole 200x100 map: each one-byte file is worth about 0.02
    // pixels, and the 3000 of them together about 60.
    Entry tiny_and_huge = many_files("", 3000, 1);
    tiny_and_huge.children.push_back(file("huge.iso", 1'000'000));
    Entry mostly_zero = many_files("", 50, 0);
    mostly_zero.children.push_back(file("one.bin", 10));

    struct Case {
        std::string name;
        Entry root;
        std::uint32_t width, height;
        SizeMeasure measure = SizeMeasure::logical_bytes;
    };
    // In the allocated case a 10-byte and a 5000-byte file both occupy 8192 bytes, so they must
    // get equal shares. The 5000 equal files get 1.92 pixels each, below the default 2x2 minimum.
    // The strip one pixel high has a budget of 300 / 4 = 75 tiles.
    const Case cases[] = {
        {"mixed tree", mixed_tree(), 160, 90},
        {"mixed tree, tall", mixed_tree(), 37, 211},
        {"mixed tree, allocated", dir("", {file("a", 10, 8192), file("b", 5000, 8192), dir("d", {file("c", 1, 4096)}, 4096)}), 64, 64,
         SizeMeasure::allocated_bytes},
        {"one huge file among thousands of tiny ones", std::move(tiny_and_huge), 200, 100},
        {"thousands of equal tiny files", many_files("", 5000, 7), 120, 80},
        {"zero-byte files beside one file", std::move(mostly_zero), 50, 40},
        {"deep chain of folders", dir("", {dir("1", {dir("2", {dir("3", {dir("4", {file("x", 5)})})})}), file("y", 5)}), 40, 40},
        {"one-pixel strip", mixed_tree(), 300, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanTree tree = build_tree(c.root);
        const TreemapRequest request{.node = 0, .width = c.width, .height = c.height, .measure = c.measure};
        const auto map = treemap_layout(tree, request);
        ASSERT_TRUE(map.has_value());
        expect_sound_map(tree, request, *map);
        const auto again = treemap_layout(tree, request);
        EXPECT_EQ(again->tiles, map->tiles);
    }
}

TEST(TreemapLayout, EmptyFoldersAndEmptyRectanglesGiveNoTiles) {
    const ScanTree empty = build_tree(dir("", {}));
    const ScanTree zeros = build_tree(many_files("", 4, 0));
    const ScanTree mixed = build_tree(mixed_tree());
    struct Case {
        std::string name;
        // A reference, so the trees above must outlive the table.
        const ScanTree& tree;
        std::uint32_t width, height;
    };
    const Case cases[] = {
        {"empty folder", empty, 100, 100},
        {"only zero-byte files", zeros, 100, 100},
        {"no width", mixed, 0, 100},
        {"no height", mixed, 100, 0},
    };
    for (const Case& c : cases) {
        const auto map = treemap_layout(c.tree, {.node = 0, .width = c.width, .height = c.height});
        ASSERT_TRUE(map.has_value()) << c.name;
        EXPECT_TRUE(map->tiles.empty()) << c.name;
        // Having nothing to draw is not the same as running out of tile budget.
        EXPECT_FALSE(map->truncated) << c.name;
    }
}

TEST(TreemapLayout, AFileRootFillsTheRectangle) {
    const ScanTree tree = build_tree(file("", 10), "/scan/only.txt");
    const auto map = treemap_layout(tree, {.node = 0, .width = 30, .height = 20});
    ASSERT_TRUE(map.has_value());
    ASSERT_EQ(map->tiles.size(), 1u);
    // The only extension has rank 0 and so takes the first extension colour.
    EXPECT_EQ(map->tiles[0], (TreemapTile{0, 0, 0, 30, 20, 0, first_extension_colour}));
}

TEST(TreemapLayout, SplitsFoldersAndGivesSmallItemsToTheFoldersRest) {
    // At 40x25 pixels each one-byte file is half a pixel: together they are stuff's rest.
    Entry stuff = many_files("stuff", 100, 1);
    // The map has 1000 pixels for 2000 bytes, two bytes to a pixel: big gets 500, the hundred
    // small files 50 together, and other 450.
    stuff.children.insert(stuff.children.begin(), file("big", 1000));
    const ScanTree tree = build_tree(dir("", {std::move(stuff), file("other", 900)}));
    const auto map = treemap_layout(tree, {.node = 0, .width = 40, .height = 25});
    ASSERT_TRUE(map.has_value());
    std::vector<std::pair<std::string_view, std::uint32_t>> tiles;  // name, depth
    for (const auto& tile : map->tiles) tiles.emplace_back(tree.name(tile.id), tile.depth);
    // Pre-order, largest first within each folder; the rest comes last, one level below its folder.
    const std::vector<std::pair<std::string_view, std::uint32_t>> expected{
        {"root", 0}, {"stuff", 1}, {"big", 2}, {"stuff", 2}, {"other", 1}};
    EXPECT_EQ(tiles, expected);
    const TreemapTile& rest = map->tiles[3];
    EXPECT_NEAR(rest.width * rest.height, 100.0 / 2000 * 1000, rest.width + rest.height + 1.0);
}

TEST(TreemapLayout, ColoursTheScansLargestExtensions) {
    const ScanTree tree = build_tree(mixed_tree());
    // Large enough for the checked files to get tiles of their own: b.JPG's share is 3000 / 20470
    // of 120000 pixels, about 17,600.
    const auto map = treemap_layout(tree, {.node = 0, .width = 400, .height = 300});
    ASSERT_TRUE(map.has_value());
    ASSERT_GE(map->extensions.size(), 3u);
    EXPECT_EQ(map->extensions[0], "mp4");
    EXPECT_EQ(map->extensions[1], "jpg");  // a.jpg and b.JPG together
    for (const auto& tile : map->tiles) {
        const std::string_view name = tree.name(tile.id);
        // Stays empty for files whose colour this test does not pin down.
        std::optional<int> expected;
        if (name == "video.mp4") expected = first_extension_colour;
        if (name == "b.JPG") expected = first_extension_colour + 1;
        if (tree.kind(tile.id) == NodeKind::directory) expected = folder_colour;
        if (expected) {
            EXPECT_EQ(tile.colour, *expected) << name;
        }
    }
}

TEST(TreemapLayout, OfAFolderBelowTheRootAndOfAnUnknownNode) {
    const ScanTree tree = build_tree(mixed_tree());
    // Ids number the root's children before their contents: photos is 1 and code is 2. The
    // assertion below catches a change in that numbering.
    const std::uint32_t code = 2;
    ASSERT_EQ(tree.name(code), "code");
    const TreemapRequest request{.node = code, .width = 80, .height = 60};
    const auto map = treemap_layout(tree, request);
    ASSERT_TRUE(map.has_value());
    // The total is that of the requested folder, not of the scan: 900 + 300 + 80 + 250.
    EXPECT_EQ(map->total_bytes, 1530u);
    expect_sound_map(tree, request, *map);

    const auto missing = treemap_layout(tree, {.node = 999, .width = 80, .height = 60});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), EngineError::invalid_node(999));
}

TEST(TreemapLayout, StaysWithinItsTileBudgetAndSaysSo) {
    // 10x10 pixels allow 25 tiles; 400 files of a pixel each do not fit one by one.
    Entry root = dir("", {});
    for (int i = 0; i < 4; ++i) root.children.push_back(many_files("d" + std::to_string(i), 100, 1));
    const ScanTree tree = build_tree(root);
    // With no minimum size, small files are not held back for being small, which leaves the tile
    // budget as the limit under test.
    const TreemapRequest request{.node = 0, .width = 10, .height = 10, .min_tile = 0};
    const auto map = treemap_layout(tree, request);
    ASSERT_TRUE(map.has_value());
    EXPECT_TRUE(map->truncated);
    EXPECT_LE(map->tiles.size(), 25u);
    expect_sound_map(tree, request, *map);
}

}  // namespace
}  // namespace corvane

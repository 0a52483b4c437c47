/*
 * Checks the exclusion patterns in two layers. The table-driven tests compile patterns and ask the
 * result directly about names and whole paths; two others bound the characters read per match and
 * the bytes a list may hold. The last tests hand patterns to a scan through its options and judge
 * them by the tree that comes back, built from a temporary folder on disk. Path syntax differs by
 * platform, so some tests and paths are compiled only for Windows or only elsewhere.
 */
#include "core/walk/exclusions.hpp"

#include <gtest/gtest.h>

#include <map>

#include "core/queries/queries.hpp"
#include "core/testing/scan_fixture.hpp"
#include "core/walk/walker.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// One row of the tables below. In the path tests `name` holds a whole path, not a single name. The
// views point at string literals, which outlive every test.
struct NameCase {
    std::string_view pattern;
    std::string_view name;
    bool excluded;
};

// Each row sets one rule of the glob language against one name. Rows such as `*a?b` on `aaaxb`
// need a star that can give way: it must take `aa`, leaving `a`, `x` for the `?`, and `b`;
// stopping at the first `a` would fail.
TEST(Exclusions, WholeNameGlobs) {
    const NameCase cases[] = {
        {"node_modules", "node_modules", true},
        {"node_modules", "node_modules2", false},
        {"node_modules", "Node_modules", false},
        {"*.iso", "disk.iso", true},
        {"*.iso", ".iso", true},
        {"*.iso", "disk.iso.part", false},
        {"*.iso", "disk.ISO", false},
        {"a*b*c", "abc", true},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"a*b*c", "acb", false},
        {"?", "é", true},  // one character, two bytes
        {"?", "ab", false},
        {"caf?.txt", "café.txt", true},
        {"cache-[0-9]", "cache-7", true},
        {"cache-[0-9]", "cache-x", false},
        {"[!.]*", ".hidden", false},
        {"[!.]*", "visible", true},
        {"[^.]*", "visible", true},
        {"[]x]", "]", true},
        {"[a-]", "-", true},
        {"[é-ë]", "ê", true},
        {"\\*", "*", true},
        {"\\*", "x", false},
        {"a\\[b", "a[b", true},
        {"**", "", true},
        {"*", "anything at all", true},
        {"*?", "", false},
        {"a*", "a", true},
        {"*a*a", "aaa", true},
        {"*a?b", "aaaxb", true},
        {"[!é]", "ê", true},
        {"[!é]", "é", false},
        {"[!a-c]x", "éx", true},
        {"é*ü", "éxxü", true},
        {"é*ü", "éxxü!", false},
        {"*\xff", "ab\xff", true},  // a byte outside any sequence is a character of its own
        {"?", "\xff", true},
    };
    for (const NameCase& c : cases) {
        // One pattern per compile, so the answer can come from no other pattern in the table.
        const std::vector<std::string> patterns{std::string(c.pattern)};
        auto exclusions = Exclusions::compile(patterns);
        // Has to be an ASSERT: using `->` on an expected that holds an error is undefined. The
        // error text is read only when the check fails, since only then does it exist.
        ASSERT_TRUE(exclusions.has_value()) << c.pattern << ": " << exclusions.error();
        EXPECT_EQ(exclusions->excludes_name(c.name), c.excluded) << c.pattern << " / " << c.name;
        // A name pattern must not leak into path matching: even `*` leaves `/x/anything at all`
        // alone.
        EXPECT_FALSE(exclusions->excludes_path("/x/" + std::string(c.name))) << c.pattern;
    }
}

#ifndef _WIN32
TEST(Exclusions, AbsolutePathsMatchTheWholePathWithoutCrossingSeparators) {
    const NameCase cases[] = {
        {"/home/me/VMs", "/home/me/VMs", true},
        {"/home/me/VMs/", "/home/me/VMs", true},
        {"/home/me/VMs", "/home/me/VMs2", false},
        {"/home/me/VMs", "/home/me", false},
        {"/srv/*/tmp", "/srv/a/tmp", true},
        {"/srv/*/tmp", "/srv/a/b/tmp", false},
        {"/srv/?/tmp", "/srv/a/tmp", true},
        {"/srv/[!a]/tmp", "/srv/b/tmp", true},
        {"/srv/[!a]/tmp", "/srv/a/tmp", false},
    };
    for (const NameCase& c : cases) {
        const std::vector<std::string> patterns{std::string(c.pattern)};
        auto exclusions = Exclusions::compile(patterns);
        ASSERT_TRUE(exclusions.has_value()) << c.pattern << ": " << exclusions.error();
        EXPECT_EQ(exclusions->excludes_path(c.name), c.excluded) << c.pattern << " / " << c.name;
        // Several patterns here end in `tmp`, yet a path pattern must never answer for a bare
        // name.
        EXPECT_FALSE(exclusions->excludes_name("tmp")) << c.pattern;
    }
}
#else
TEST(Exclusions, WindowsPathsIgnoreCaseAndTheExtendedPrefix) {
    const NameCase cases[] = {
        {R"(C:\Data\VMs)", R"(\\?\C:\data\vms)", true},
        {R"(C:/Data/VMs/)", R"(C:\Data\VMs)", true},
        {R"(C:\Data\VMs)", R"(C:\Data\VMs2)", false},
        {R"(C:\Data\*\tmp)", R"(C:\Data\a\tmp)", true},
        {R"(C:\Data\*\tmp)", R"(C:\Data\a\b\tmp)", false},
        {R"(\\server\share\big)", R"(\\?\UNC\server\share\big)", true},
    };
    for (const NameCase& c : cases) {
        const std::vector<std::string> patterns{std::string(c.pattern)};
        auto exclusions = Exclusions::compile(patterns);
        ASSERT_TRUE(exclusions.has_value()) << c.pattern << ": " << exclusions.error();
        EXPECT_EQ(exclusions->excludes_path(c.name), c.excluded) << c.pattern << " / " << c.name;
    }
}
#endif

// However a pattern is made, a name is read once for it, and a pattern given again costs nothing
// more: a list of such patterns once took 34 ms per name.
TEST(Exclusions, MatchingReadsANameOncePerDifferentPattern) {
    // With the star and the `b` this makes 129 units, so 130 states: the set spills over two
    // 64-bit words, and matching must carry bits from one word to the next.
    const std::string run(127, 'a');
    struct Case {
        const char* label;
        std::vector<std::string> patterns;
        std::string text;
        bool path;
        bool excluded;
        std::size_t globs;  // how many different patterns with wildcards
    };
#ifdef _WIN32
    // The prefix must be absolute in the platform's own form, or the pattern would not be taken as
    // a path. It ends in a separator, so the stars after it all work within the last part.
    const std::string folder = R"(C:\srv\)";
#else
    const std::string folder = "/srv/";
#endif
    // Together these copies hold 129000 bytes, far over the total allowed; they compile only
    // because repeats count once.
    std::vector<std::string> same(1000, "*" + run + "b");
    std::vector<std::string> close;
    // The runs are 100 to 199 long, so the patterns take 102 to 201 bytes each, 15150 in all, just
    // within the total of 16384.
    for (int i = 0; i < 100; ++i) close.push_back("*" + std::string(100 + i, 'a') + "b");
    const Case cases[] = {
        {"a star and a long run", {"*" + run + "b"}, std::string(255, 'a'), false, false, 1},
        {"a star and a long run that matches", {"*" + run + "b"}, std::string(254, 'a') + "b", false, true, 1},
        {"many stars", {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b"}, std::string(255, 'a'), false, false, 1},
        {"one pattern a thousand times", same, std::string(255, 'a'), false, false, 1},
        {"a hundred patterns alike", close, std::string(255, 'a'), false, false, 100},
        {"a path of stars", {folder + "*a*a*a*a*?*a*b"}, folder + std::string(250, 'a'), true, false, 1},
        {"a name beyond any the system has", {"*" + std::string(4000, 'a') + "b"}, std::string(1 << 16, 'a'), false,
         false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto exclusions = Exclusions::compile(c.patterns);
        ASSERT_TRUE(exclusions.has_value()) << exclusions.error();
        // Taken after compiling and subtracted below, because the count belongs to the thread and
        // may already hold readings from earlier cases.
        const std::uint64_t before = detail::glob_characters_read();
        EXPECT_EQ(c.path ? exclusions->excludes_path(c.text) : exclusions->excludes_name(c.text), c.excluded);
        // An upper bound, as a match may stop early. All texts are ASCII, so bytes equal
        // characters: the thousand copies may read 255, the hundred different patterns 25500.
        EXPECT_LE(detail::glob_characters_read() - before, c.text.size() * c.globs);
    }
}

TEST(Exclusions, TheDifferentPatternsTogetherHaveABound) {
    auto patterns_of = [](std::size_t count, std::size_t bytes) {
        std::vector<std::string> patterns;
        for (std::size_t i = 0; i < count; ++i) {
            // The index keeps the patterns different, so none is dropped as a repeat. `bytes` must
            // be at least the length of this prefix, or the subtraction below wraps around.
            std::string pattern = std::to_string(i) + "*";
            patterns.push_back(pattern + std::string(bytes - pattern.size(), 'x'));
        }
        return patterns;
    };
    // Four patterns of 4096 bytes make exactly 16384: both the limit per pattern and the limit for
    // all are inclusive.
    EXPECT_TRUE(Exclusions::compile(patterns_of(4, max_exclusions_total_bytes / 4)).has_value());
    EXPECT_TRUE(Exclusions::compile(std::vector<std::string>(1000, std::string(4096, 'x'))).has_value());
    // The fifth pattern brings the sum to 20480, and the message names that pattern, counting from
    // 1.
    const auto refused = Exclusions::compile(patterns_of(5, max_exclusions_total_bytes / 4));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "The patterns up to pattern 5 take 20480 bytes: all patterns together may take at most "
                               "16384 bytes");
}

TEST(Exclusions, AWalkKeepsExcludedEntriesAsRowsWithoutSizeAndOpensNothingBelow) {
    testing::TempTree t;
    t.dir("node_modules/pkg");
    t.file("node_modules/pkg/index.js", std::string(5000, 'x'));
    t.dir("keep/cache");
    t.file("keep/cache/blob", std::string(700, 'c'));
    t.file("keep/disk.iso", std::string(900, 'i'));
    t.file("keep/notes.txt", "12345");
    ScanOptions options{true, false, false, true};
    options.exclusions = {"node_modules", "*.iso", t.path("keep/cache"), t.path()};  // the root itself stays
    testing::Recorder recorder;
    auto tree = scan(t.path(), options, nullptr, recorder.sink());
    ASSERT_TRUE(tree.has_value());
    testing::expect_consistent(*tree, recorder.lines);
    const ScanSummary summary = tree->summary();
    // Only the five bytes of notes.txt remain; the 5000, 700 and 900 bytes of the other files are
    // left out.
    EXPECT_EQ(summary.total_logical_bytes, 5u);
    // node_modules, cache and disk.iso. What lies below an excluded folder is not counted, since
    // the walk never meets it.
    EXPECT_EQ(summary.excluded_entries, 3u);
    EXPECT_EQ(summary.other_filesystems, 0u);
    std::map<std::string, NodeInfo> rows;
    // Keying by bare name works only while no two entries of this tree share one; a later row
    // would replace the earlier.
    for (std::uint32_t id = 1; id < tree->size(); ++id) rows[std::string(tree->name(id))] = node_info(*tree, id).value();
    EXPECT_FALSE(rows.contains("pkg"));
    EXPECT_FALSE(rows.contains("blob"));
    for (const char* name : {"node_modules", "cache", "disk.iso"}) {
        EXPECT_EQ(rows[name].skipped, SkipReason::excluded) << name;
        EXPECT_EQ(rows[name].logical_bytes, 0u) << name;
        EXPECT_EQ(rows[name].allocated_bytes, std::nullopt) << name;
        EXPECT_EQ(rows[name].child_count, 0u) << name;
        EXPECT_EQ(rows[name].filesystem_type, std::nullopt) << name;
    }
    EXPECT_EQ(rows["node_modules"].kind, NodeKind::directory);
    EXPECT_EQ(rows["disk.iso"].kind, NodeKind::file);
    EXPECT_EQ(rows["notes.txt"].skipped, SkipReason::none);
    // The lists leave the excluded out by their size of 0 alone: no excluded row is a largest file.
    const std::vector<NodeInfo> largest = top_items(*tree, TopKind::files, 1).value();
    for (const NodeInfo& file : largest) EXPECT_EQ(file.name, "notes.txt");
}

#ifndef _WIN32
// A path pattern names an entry where it is: the root may be given relative, through links, or
// with a trailing separator, and the same entries are left out.
TEST(Exclusions, PathPatternsMatchHoweverTheRootIsGiven) {
    testing::TempTree t;
    t.dir("real/keep/cache");
    t.file("real/keep/cache/blob", std::string(700, 'c'));
    t.file("real/keep/notes.txt", "12345");
    ASSERT_TRUE(t.link("real", "via-link"));
    // `top` leads back to the temporary root, so `top/real` is the same folder as `real`, reached
    // by a path with a link in its middle.
    ASSERT_TRUE(t.link(".", "top"));
    // The temporary folder may itself lie behind a link, so the patterns are built from the
    // resolved path.
    const std::string canonical = fs::canonical(t.path("real")).string();
    const struct {
        const char* label;
        std::string root;
    } cases[] = {
        {"as it is", canonical},
        {"with a trailing separator", canonical + "/"},
        {"relative", fs::relative(t.path("real"), fs::current_path()).string()},
        {"through a link on the way", t.path("top") + "/real"},
        {"a link with a trailing separator", t.path("via-link") + "/"},
        {"relative, through a link", fs::relative(t.root(), fs::current_path()).string() + "/top/real"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + ": " + c.root);
        ScanOptions options{true, false, false, true};
        // One pattern without wildcards and one whose star takes `keep`, so both ways of matching
        // must cope with the differently spelled roots.
        options.exclusions = {canonical + "/keep/cache", canonical + "/*/notes.txt"};
        auto tree = scan(c.root, options);
        ASSERT_TRUE(tree.has_value());
        // The folder cache and the file notes.txt; with both out, no file is left to add to the
        // total below.
        EXPECT_EQ(tree->summary().excluded_entries, 2u);
        EXPECT_EQ(tree->summary().total_logical_bytes, 0u);
    }
}
#endif

}  // namespace
}  // namespace corvane

#include "core/walk/exclusions.hpp"

#include <gtest/gtest.h>

#include <map>

#include "core/queries/queries.hpp"
#include "core/testing/scan_fixture.hpp"
#include "core/walk/walker.hpp"

namespace corvane {
namespace {

struct NameCase {
    std::string_view pattern;
    std::string_view name;
    bool excluded;
};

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
    };
    for (const NameCase& c : cases) {
        const std::vector<std::string> patterns{std::string(c.pattern)};
        auto exclusions = Exclusions::compile(patterns);
        ASSERT_TRUE(exclusions.has_value()) << c.pattern << ": " << exclusions.error();
        EXPECT_EQ(exclusions->excludes_name(c.name), c.excluded) << c.pattern << " / " << c.name;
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
    EXPECT_EQ(summary.total_logical_bytes, 5u);
    EXPECT_EQ(summary.excluded_entries, 3u);
    EXPECT_EQ(summary.other_filesystems, 0u);
    std::map<std::string, NodeInfo> rows;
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

}  // namespace
}  // namespace corvane

#include "core/platform/canonical_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "core/platform/platform_path.hpp"
#include "core/testing/scan_fixture.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// A small tree: data/ with a file, database/ beside it, and links in data/ to what lies outside
// it (a folder, a file, nothing) and to data/ itself from beside it.
class LinkedTree {
public:
    LinkedTree() {
        fs::create_directories(base() / "data" / "inner");
        fs::create_directories(base() / "database");
        std::ofstream(base() / "data" / "inner" / "f.txt") << "x";
        std::ofstream(base() / "database" / "s.txt") << "s";
        links_ = temp_.link((base() / "data").string(), "alias") &&
                 temp_.link((base() / "database").string(), "data/to-database") &&
                 temp_.link((base() / "database" / "s.txt").string(), "data/to-secret") &&
                 temp_.link((base() / "nowhere").string(), "data/dangling");
    }
    const fs::path& base() const { return temp_.root(); }
    bool links() const { return links_; }
    // Whether the case needs the links, which this system may not make.
    bool skipped(const fs::path& path) const {
        return !links_ && (path.string().find("alias") != std::string::npos || path.string().find("to-") != std::string::npos ||
                           path.string().find("dangling") != std::string::npos);
    }

private:
    testing::TempTree temp_;
    bool links_ = false;
};

TEST(CanonicalPath, WithinByWholeComponents) {
    LinkedTree tree;
    const fs::path& base = tree.base();
    const std::string root = (base / "data").string();
    const std::pair<fs::path, bool> cases[] = {
        {base / "data", true},
        {base / "data" / "", true},
        {base / "data" / "inner" / "f.txt", true},
        {base / "data" / "inner" / ".." / "inner", true},
        {base / "alias" / "inner", true},
        {base / "database", false},
        {base, false},
        {base / "data" / "gone", false},
        // A link is where it stands, whatever it leads to; what lies below it is where it leads.
        {base / "data" / "to-database", true},
        {base / "data" / "to-secret", true},
        {base / "data" / "dangling", true},
        {base / "alias" / "to-secret", true},
        {base / "data" / "to-database" / "", false},
        {base / "data" / "to-database" / "s.txt", false},
    };
    for (const auto& [path, expected] : cases) {
        if (tree.skipped(path)) continue;
        EXPECT_EQ(canonically_within(path.string(), root), expected) << path;
    }
    EXPECT_FALSE(canonically_within((base / "nothing").string(), (base / "nothing").string()));
    EXPECT_TRUE(canonically_within(base.string(), base.root_path().string()));  // "/", or the drive's root
}

TEST(CanonicalPath, AnEntryIsNamedItselfNotWhatALinkAtItsEndLeadsTo) {
    LinkedTree tree;
    const fs::path& base = tree.base();
    const std::string data = canonical_path((base / "data").string()).value();
    const std::pair<fs::path, std::string> cases[] = {
        {base / "data" / "inner" / "f.txt", join_path(join_path(data, "inner"), "f.txt")},
        {base / "data" / "inner" / "..", data},
        {base / "data" / "to-secret", join_path(data, "to-secret")},
        {base / "alias" / "to-secret", join_path(data, "to-secret")},
        {base / "data" / "dangling", join_path(data, "dangling")},
        {base / "data" / "to-database", join_path(data, "to-database")},
        // A separator at the end asks for the folder the link leads to.
        {base / "data" / "to-database" / "", canonical_path((base / "database").string()).value()},
    };
    for (const auto& [path, expected] : cases) {
        if (tree.skipped(path)) continue;
        EXPECT_EQ(canonical_entry_path(path.string()), expected) << path;
    }
    const std::string missing = (base / "data" / "gone").string();
    EXPECT_EQ(canonical_entry_path(missing).error(), canonical_path(missing).error());
    if (!tree.links()) GTEST_SKIP() << testing::no_links_reason;
}

}  // namespace
}  // namespace corvane

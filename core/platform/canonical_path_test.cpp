#include "core/platform/canonical_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "core/testing/scan_fixture.hpp"

namespace corvane {
namespace {

TEST(CanonicalPath, WithinByWholeComponents) {
    namespace fs = std::filesystem;
    testing::TempTree temp;
    const fs::path base = temp.root();
    fs::create_directories(base / "data" / "inner");
    fs::create_directories(base / "database");
    std::ofstream(base / "data" / "inner" / "f.txt") << "x";
    const bool links = temp.link((base / "data").string(), "alias");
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
    };
    for (const auto& [path, expected] : cases) {
        if (!links && path == base / "alias" / "inner") continue;
        EXPECT_EQ(canonically_within(path.string(), root), expected) << path;
    }
    EXPECT_FALSE(canonically_within((base / "nothing").string(), (base / "nothing").string()));
    EXPECT_TRUE(canonically_within(base.string(), base.root_path().string()));  // "/", or the drive's root
}

}  // namespace
}  // namespace corvane

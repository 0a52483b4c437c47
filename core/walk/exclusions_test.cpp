#include "core/walk/exclusions.hpp"

#include <gtest/gtest.h>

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
#endif

}  // namespace
}  // namespace corvane

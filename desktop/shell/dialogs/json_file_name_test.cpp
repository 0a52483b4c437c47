/*
 * Checks the path helper against a table of paths and expected results, with no display needed.
 */
#include <gtest/gtest.h>

#include "desktop/shell/dialogs/json_file_name.hpp"

namespace corvane::shell {
namespace {

TEST(JsonFileName, AddsTheEndingOnlyWhenTheNameLacksIt) {
    // An ending inside the name or on a folder does not count, so "/home/a.json/scan" still gets
    // one.
    const struct {
        std::string given, wanted;
    } cases[] = {
        {"/home/a/scan", "/home/a/scan.json"},
        {"/home/a/scan.json", "/home/a/scan.json"},
        {"/home/a/Scan.JSON", "/home/a/Scan.JSON"},
        {"/home/a/scan.json.bak", "/home/a/scan.json.bak.json"},
        {"/home/a.json/scan", "/home/a.json/scan.json"},
        {"/home/a/.json", "/home/a/.json.json"},
    };
    for (const auto& c : cases) EXPECT_EQ(with_json_extension(c.given), c.wanted) << c.given;
}

}  // namespace
}  // namespace corvane::shell

/*
 * Checks how the scan command's arguments become a ScanArguments value or a refusal with a fixed
 * text. The tests send literal argument lists through the local parse helper and compare the
 * resulting fields or the error string, so the wording of the messages is part of what they hold
 * in place. One test also writes a short exclusion list to the temporary folder, because the
 * parser itself reads the file that --exclude-from names.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "cli/scan_arguments.hpp"

namespace corvane::cli {
namespace {

// Takes a vector so that a test can pass a braced list. The views do not own their text: a
// temporary such as file.string() lives until the end of the full expression, which covers the
// call.
std::expected<ScanArguments, std::string> parse(std::vector<std::string_view> arguments) {
    return parse_scan_arguments(arguments);
}

TEST(ScanArguments, MapsOptionsToScanOptions) {
    auto defaults = parse({"/data"});
    ASSERT_TRUE(defaults.has_value());
    // The values are positional, so adding or moving a field in ScanOptions changes what this line
    // checks.
    EXPECT_EQ(defaults->options, (ScanOptions{true, false, false, true, true}));
    EXPECT_EQ(defaults->top, 10u);
    EXPECT_FALSE(defaults->json || defaults->events);

    auto all = parse({"--no-hidden", "--follow-symlinks", "--one-file-system", "--no-allocated", "--events",
                      "--json", "--top", "3", "/data"});
    ASSERT_TRUE(all.has_value());
    // Against the defaults above, the four switches flip the first four values; the fifth stays
    // true.
    EXPECT_EQ(all->options, (ScanOptions{false, true, true, false, true}));
    EXPECT_TRUE(all->json && all->events);
    EXPECT_EQ(all->top, 3u);
    EXPECT_EQ(all->path, "/data");

    // After `--` a word that starts with a dash is taken as the path. Zero is a valid --top, given
    // here in its `=` form.
    auto dash_path = parse({"--top=0", "--", "-odd"});
    ASSERT_TRUE(dash_path.has_value());
    EXPECT_EQ(dash_path->path, "-odd");
    EXPECT_EQ(dash_path->top, 0u);
}

TEST(ScanArguments, HardLinksAndExclusions) {
    auto each = parse({"--hard-links", "each", "--network-filesystems", "/data"});
    // The text after << is evaluated only when the assertion fails, so error() is not called on a
    // result that holds a value.
    ASSERT_TRUE(each.has_value()) << each.error();
    EXPECT_FALSE(each->options.count_links_once);
    EXPECT_TRUE(each->options.enter_network_filesystems);
    EXPECT_TRUE(parse({"--hard-links=once", "/data"})->options.count_links_once);

    // An absolute path as this platform writes one.
#ifdef _WIN32
    const std::string absolute_pattern = "C:\\srv\\cache";
#else
    const std::string absolute_pattern = "/srv/cache";
#endif
    const auto file = std::filesystem::temp_directory_path() / "corvane-exclusion-list-test";
    {
        // Binary mode keeps the line endings exactly as written on every platform. The enclosing
        // block destroys the stream, which flushes and closes the file before the parser opens it.
        std::ofstream out(file, std::ios::binary);
        out << "node_modules\r\n\n*.iso\n" << absolute_pattern;  // CRLF, an empty line, no final newline
    }
    auto listed = parse({"--exclude", "build", "--exclude-from", file.string(), "--exclude=*.o", "/data"});
    // Removed before the assertions, so a failed one leaves no file behind, and the later case
    // needs this path to be missing.
    std::filesystem::remove(file);
    ASSERT_TRUE(listed.has_value()) << listed.error();
    // Patterns keep command-line order, with the file's three lines placed where --exclude-from
    // stood, between build and *.o. The carriage return and the empty line leave no trace.
    EXPECT_EQ(listed->options.exclusions,
              (std::vector<std::string>{"build", "node_modules", "*.iso", absolute_pattern, "*.o"}));

    auto missing = parse({"--exclude-from", file.string(), "/data"});
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().starts_with("cannot read the exclusion file `" + file.string() + "`: ")) << missing.error();
}

TEST(ScanArguments, ScanFilesInAndOut) {
    auto from = parse({"--json", "--from", "in.json", "--export=out.json"});
    ASSERT_TRUE(from.has_value()) << from.error();
    EXPECT_EQ(from->from_path, "in.json");
    EXPECT_EQ(from->export_path, "out.json");
    // With --from no path is needed, and the field stays empty.
    EXPECT_EQ(from->path, "");

    auto found = parse({"--find", "*.so", "--from", "in.json", "--export", "out.json"});
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_EQ(found->find, "*.so");
    EXPECT_FALSE(parse({"/x"})->find.has_value());
    EXPECT_EQ(parse({"--find=-v", "/x"})->find, "-v");  // the value is taken whatever it looks like

    auto walk = parse({"--export", "-", "--from=-"});
    ASSERT_TRUE(walk.has_value()) << walk.error();
    EXPECT_EQ(walk->from_path, "-");
    EXPECT_EQ(walk->export_path, "-");
}

TEST(ScanArguments, RefusesBadUsageWithAReason) {
    // One byte over the limit of 1024. It is declared before the table because a row keeps only a
    // view of it.
    const std::string long_text(1025, 'x');
    struct Case { std::vector<std::string_view> arguments; std::string reason; };
    // Each row pairs an argument list with the whole message expected. Twenty nines exceed
    // 18446744073709551615, the largest 64-bit value, and are refused like a word. The byte 0xff
    // cannot occur in UTF-8. `[abc` is the second exclusion, so the message calls it pattern 2,
    // counting from 1.
    const Case cases[] = {
        {{}, "missing the path to scan"},
        {{"--json"}, "missing the path to scan"},
        {{"--bogus", "/x"}, "unknown option `--bogus`"},
        {{"/x", "--top"}, "option `--top` needs a number"},
        {{"--top", "-1", "/x"}, "option `--top` needs a whole number of 0 or more, not `-1`"},
        {{"--top", "ten", "/x"}, "option `--top` needs a whole number of 0 or more, not `ten`"},
        {{"--top", "99999999999999999999", "/x"},
         "option `--top` needs a whole number of 0 or more, not `99999999999999999999`"},
        {{"/x", "/y"}, "more than one path: `/x` and `/y`"},
        {{""}, "the path to scan is empty"},
        {{"--from", "s.json", "/x"}, "`--from` reads a scan file instead of walking: give no path to scan"},
        {{"--no-hidden", "--from", "s.json"}, "option `--no-hidden` applies to a walk, not to `--from`"},
        {{"--from"}, "option `--from` needs a file name"},
        {{"--from="}, "option `--from` needs a file name"},
        {{"/x", "--export"}, "option `--export` needs a file name"},
        {{"--export=", "/x"}, "option `--export` needs a file name"},
        {{"--export", "-", "--events", "/x"}, "`--events` and `--export -` cannot both write to standard output"},
        {{"--export", "-", "--json", "/x"}, "`--json` and `--export -` cannot both write to standard output"},
        {{"/x", "--find"}, "option `--find` needs a text to search for"},
        {{"--find=", "/x"}, "option `--find` needs a text to search for"},
        {{"--find", std::string_view("a\xff"), "/x"}, "option `--find` needs valid UTF-8 text"},
        {{"--find", long_text, "/x"}, "option `--find` takes at most 1024 bytes"},
        {{"--find", "x", "--export", "-", "/x"}, "`--find` and `--export -` cannot both write to standard output"},
        {{"--hard-links", "twice", "/x"}, "option `--hard-links` takes `once` or `each`, not `twice`"},
        {{"/x", "--hard-links"}, "option `--hard-links` needs `once` or `each`"},
        {{"/x", "--exclude"}, "option `--exclude` needs a pattern"},
        {{"--exclude", "*.iso", "--exclude=[abc", "/x"},
         "bad exclusion: Pattern 2 \"[abc\" is not a valid pattern: a \"[\" is never closed"},
        {{"--exclude=", "/x"}, "bad exclusion: Pattern 1 is empty"},
        {{"--exclude", "x", "--from", "s.json"}, "option `--exclude` applies to a walk, not to `--from`"},
        {{"--exclude-from=", "/x"}, "option `--exclude-from` needs a file name"},
    };
    for (const auto& c : cases) {
        auto parsed = parse(c.arguments);
        // An accepted row ends the test here, since error() may not be read from a result that
        // holds a value; a wrong text below lets the remaining rows run.
        ASSERT_FALSE(parsed.has_value()) << c.reason;
        EXPECT_EQ(parsed.error(), c.reason);
    }
}

}  // namespace
}  // namespace corvane::cli

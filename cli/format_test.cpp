/*
 * Pins the exact text of the number and terminal helpers with tables of inputs and expected
 * results. EXPECT_EQ lets a table run on after a failed row, and the streamed input tells which
 * row it was.
 */
#include <gtest/gtest.h>

#include <limits>

#include "cli/display_text.hpp"
#include "cli/units.hpp"

namespace corvane::cli {
namespace {

// The middle rows sit on both sides of a rounding edge: 1048524 / 1024 is about 1023.949 and stays
// in KiB, while one byte more gives about 1023.950.
TEST(FormatBytes, UsesBinaryUnits) {
    struct Case { std::uint64_t bytes; std::string text; };
    const Case cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},
        {1048524, "1023.9 KiB"},
        {1048525, "1.0 MiB"},  // would round to 1024.0 KiB
        {5ull << 30, "5.0 GiB"},
        {std::numeric_limits<std::uint64_t>::max(), "16.0 EiB"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_bytes(c.bytes), c.text) << c.bytes;
}

TEST(FormatCount, SeparatesThousands) {
    struct Case { std::uint64_t count; std::string text; };
    const Case cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {100000, "100,000"}};
    for (const auto& c : cases) EXPECT_EQ(format_count(c.count), c.text) << c.count;
}

// A two-byte C1 control must give one '?', not two, while the no-break space with the same lead
// byte passes unchanged.
TEST(DisplayText, ReplacesControlsAndInvalidBytes) {
    struct Case { std::string raw, shown; };
    const Case cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"new\nline\ttab", "new?line?tab"},
        {"\x1b[31mred", "?[31mred"},
        {"c1 \xc2\x9b control", "c1 ? control"},
        {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
        {"caf\xc3\xa9 \xc2\xa0nbsp", "caf\xc3\xa9 \xc2\xa0nbsp"},
    };
    for (const auto& c : cases) EXPECT_EQ(display_text(c.raw), c.shown) << c.raw;
}

// An exact fit gets no mark. In the row with two accented letters, 5 code points in 3 columns lose
// 5 - 2 = 3, each letter going with both its bytes.
TEST(KeepEnd, CutsWholeCharactersFromTheFront) {
    struct Case { std::string text; std::size_t columns; std::string kept; };
    const Case cases[] = {
        {"/usr/lib", 20, "/usr/lib"},
        {"/usr/lib", 8, "/usr/lib"},
        {"/usr/lib", 5, "\xE2\x80\xA6/lib"},
        {"/\xc3\xa9\xc3\xa9/x", 3, "\xE2\x80\xA6/x"},
        {"/abc", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(keep_end(c.text, c.columns), c.kept) << c.text << " " << c.columns;
}

}  // namespace
}  // namespace corvane::cli

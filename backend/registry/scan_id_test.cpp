/*
 * Checks the id format against fixed bytes, and the generator against a pattern, since random ids
 * have no expected text.
 */
#include "backend/registry/scan_id.hpp"

#include <regex>
#include <set>

#include <gtest/gtest.h>

namespace corvane::desktop {
namespace {

TEST(ScanId, SetsVersionAndVariantBitsAndFormatsInGroups) {
    struct Case {
        std::array<std::uint8_t, 16> bytes;
        std::string text;
    };
    std::array<std::uint8_t, 16> counting{};
    // Gives 00, 11, 22 up to ff, so each byte shows its place in the text. Byte 6 changes from 66
    // to 46, while byte 8 stays 88, as its top bits are already 10.
    for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i * 0x11);
    const Case cases[] = {
        {{}, "00000000-0000-4000-8000-000000000000"},
        {[] { std::array<std::uint8_t, 16> all{}; all.fill(0xFF); return all; }(), "ffffffff-ffff-4fff-bfff-ffffffffffff"},
        {counting, "00112233-4455-4677-8899-aabbccddeeff"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_uuid_v4(c.bytes), c.text);
}

TEST(ScanId, NewIdsAreRandomVersion4Texts) {
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    // A set drops duplicates, so 100 entries at the end mean that no id came twice.
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        auto id = new_scan_id();
        ASSERT_TRUE(id) << id.error();
        EXPECT_TRUE(std::regex_match(*id, form)) << *id;
        seen.insert(*id);
    }
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace corvane::desktop

/*
 * Checks the lossy conversion against a table of inputs and expected texts, and the validity check
 * against the same rows. A further test shows that appending keeps what the string already holds.
 * Literals in the table are split, as in "a\x80" "b", where the hex escape would otherwise take in
 * the next letter.
 */
#include "core/records/text.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct LossyCase {
    std::string_view label;
    std::string_view bytes;
    std::string_view text;
};

// Each maximal invalid subpart becomes one U+FFFD.
const LossyCase lossy_cases[] = {
    {"empty", "", ""},
    {"ascii", "report.txt", "report.txt"},
    {"two-byte", "caf\xC3\xA9", "caf\xC3\xA9"},
    {"four-byte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"lone continuation", "a\x80" "b", "a\xEF\xBF\xBD" "b"},
    {"latin-1 byte", "caf\xE9.txt", "caf\xEF\xBF\xBD.txt"},
    {"truncated three-byte at end", "x\xE2\x82", "x\xEF\xBF\xBD"},
    {"truncated then ascii", "\xE2\x82" "a", "\xEF\xBF\xBD" "a"},
    {"overlong two-byte", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"overlong three-byte", "\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"invalid lead byte", "\xFF", "\xEF\xBF\xBD"},
    {"truncated four-byte", "\xF0\x9F\x98", "\xEF\xBF\xBD"},
};

TEST(LossyUtf8, ReplacesEachMaximalInvalidSubpart) {
    for (const auto& c : lossy_cases) {
        EXPECT_EQ(lossy_utf8(c.bytes), c.text) << c.label;
        // Valid input is copied unchanged and invalid input always differs from its text, so
        // comparing the two columns gives the expected validity without a flag in each row.
        EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text) << c.label;
    }
}

TEST(LossyUtf8, AppendsAfterExistingText) {
    std::string out = "/root/";
    append_lossy_utf8(out, "a\xFF");
    EXPECT_EQ(out, "/root/a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace corvane

// Names and paths between UTF-8 and UTF-16: what a listing gives must come back unchanged, lone
// surrogates included, and every path must take the extended-length form the system needs.
#include "core/platform/wide_path_windows.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include "core/records/text.hpp"

namespace corvane::detail {
namespace {

// One name in both encodings; `label` is printed when a comparison fails, to tell which row it
// was.
struct NameCase {
    const char* label;
    std::wstring wide;
    std::string bytes;
};

TEST(WidePath, NamesRoundTripExactly) {
    const NameCase cases[] = {
        {"ascii", L"report.txt", "report.txt"},
        {"two-byte", L"caf\u00E9", "caf\xC3\xA9"},
        {"three-byte", L"\u65E5\u672C", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"pair", std::wstring{L'x', wchar_t(0xD83D), wchar_t(0xDE00)}, "x\xF0\x9F\x98\x80"},
        {"lone high", std::wstring{L'a', wchar_t(0xD800), L'b'}, "a\xED\xA0\x80" "b"},
        {"lone low at end", std::wstring{L'a', wchar_t(0xDFFF)}, "a\xED\xBF\xBF"},
        {"low then high", std::wstring{wchar_t(0xDC00), wchar_t(0xD800)}, "\xED\xB0\x80\xED\xA0\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_utf8(c.wide), c.bytes) << c.label;
        EXPECT_EQ(to_wide(c.bytes), c.wide) << c.label;
    }
}

TEST(WidePath, LoneSurrogatesShowAsReplacementText) {
    const std::string name = to_utf8(std::wstring{L'a', wchar_t(0xD800), L'b'});
    EXPECT_FALSE(is_valid_utf8(name));
    // Only the two ends of the text are checked, which leaves open how many U+FFFD the three
    // surrogate bytes turn into.
    EXPECT_EQ(lossy_utf8(name).find("a\xEF\xBF\xBD"), 0u);
    EXPECT_TRUE(lossy_utf8(name).ends_with("\xEF\xBF\xBD" "b"));
}

TEST(WidePath, InvalidBytesBecomeReplacementCharacters) {
    // The literal is split because a hex escape would otherwise take the "b" as a further digit.
    EXPECT_EQ(to_wide("a\xFF" "b"), (std::wstring{L'a', wchar_t(0xFFFD), L'b'}));
    EXPECT_EQ(to_wide("\xC3"), std::wstring(1, wchar_t(0xFFFD)));           // cut short
    // A rejected sequence advances by one byte only, and each 80 left over cannot begin a
    // character, so three bytes give three replacements.
    EXPECT_EQ(to_wide("\xE0\x80\x80"), std::wstring(3, wchar_t(0xFFFD)));   // overlong
}

TEST(WidePath, ExtendedFormOfAbsoluteAndRelativePaths) {
    // The row with "." and ".." has to be resolved by the system before it gets the prefix. "name.
    // " has no such component and takes the prefix directly, which is what keeps its ending. The
    // row that already has the prefix returns before slashes are replaced, so its '/' stays.
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"C:\\data\\a", L"\\\\?\\C:\\data\\a"},
        {"C:/data/a", L"\\\\?\\C:\\data\\a"},
        {"C:\\data\\.\\a\\..\\b", L"\\\\?\\C:\\data\\b"},
        {"C:\\data\\name. ", L"\\\\?\\C:\\data\\name. "},  // trailing dot and blank kept
        {"\\\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
        {"\\\\?\\C:\\kept/as is", L"\\\\?\\C:\\kept/as is"},
        {"", L""},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(extended_path(path), expected) << path;

    // The result depends on the folder the test runs in, so only its prefix and its end are
    // compared.
    wchar_t cwd[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, cwd), 0u);
    std::wstring relative = extended_path("sub\\x");
    EXPECT_TRUE(relative.starts_with(L"\\\\?\\")) << to_utf8(relative);
    EXPECT_TRUE(relative.ends_with(L"\\sub\\x")) << to_utf8(relative);
}

}  // namespace
}  // namespace corvane::detail

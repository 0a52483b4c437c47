#include "core/queries/name_match.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace corvane {
namespace {

TEST(SearchText, MustBeOneTo1024BytesOfValidUtf8) {
    struct Case {
        std::string text;
        std::optional<SearchTextProblem> problem;
    };
    const Case cases[] = {
        {"", SearchTextProblem::empty},
        {"a", std::nullopt},
        {std::string(1024, 'x'), std::nullopt},
        {std::string(1025, 'x'), SearchTextProblem::too_long},
        {std::string(1024, 'x') + "\xff", SearchTextProblem::too_long},  // length is decided first
        {"\xc3\xa9", std::nullopt},
        {"a\xff", SearchTextProblem::not_utf8},
        {"\xed\xb2\x80", SearchTextProblem::not_utf8},  // a lone surrogate, as an escaped "\udc80" decodes
        {"\xc3", SearchTextProblem::not_utf8},
        {"*?", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(search_text_problem(c.text), c.problem) << c.text.size() << " bytes";
}

TEST(NameMatch, TextWithoutWildcardsIsFoundAnywhereInTheName) {
    struct Case {
        std::string text, name;
        bool matches;
    };
    const Case cases[] = {
        {"port", "report.pdf", true},
        {"report.pdf", "report.pdf", true},
        {"REPORT", "Report.PDF", true},      // ASCII letters fold both ways
        {"report.pdfx", "report.pdf", false},  // longer than the name
        {"pdf", "report.pd", false},          // cut off at the end
        {"rr", "report", false},
        {"aab", "aaab", true},                 // a partial match must not skip the real start
        {"\xc3\xa9", "caf\xc3\xa9", true},     // é
        {"\xc3\x89", "caf\xc3\xa9", false},    // É is not folded to é: folding is ASCII-only
        {"CAF\xc3\xa9", "caf\xc3\xa9", true},
        {"\xef\xbf\xbd", "a\xef\xbf\xbd.bin", true},  // U+FFFD, as a name that is not UTF-8 reads
        {".", "noext", false},
        {"[a]", "x[a]y", true},                // no other character is special
    };
    for (const Case& c : cases) {
        const NameMatch match(c.text);
        EXPECT_FALSE(match.is_glob()) << c.text;
        EXPECT_EQ(match.matches(c.name), c.matches) << c.text << " in " << c.name;
    }
}

TEST(NameMatch, WildcardsMakeAGlobOverTheWholeName) {
    struct Case {
        std::string pattern, name;
        bool matches;
    };
    const Case cases[] = {
        {"*.so", "libc.so", true},
        {"*.so", "libc.so.6", false},          // the whole name must match
        {"*.so*", "libc.so.6", true},
        {"*.SO", "libc.so", true},             // folded as the plain text is
        {"core.?", "core.1", true},
        {"core.?", "core.12", false},
        {"core.?", "core.", false},
        {"?", "\xc3\xa9", true},               // `?` is one character, not one byte
        {"??", "\xc3\xa9", false},
        {"caf?.txt", "caf\xc3\xa9.txt", true},
        {"*?", "\xf0\x9f\x98\x80", true},      // a four-byte character
        {"?*?", "\xf0\x9f\x98\x80", false},
        {"*", "", true},
        {"*", "anything", true},
        {"?", "", false},
        {"a*", "a", true},
        {"*a", "ba", true},
        {"*a", "ab", false},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXcYb", false},
        {"*a*1?*", "data12.txt", true},
        {"*a*1?*", "data1", false},            // `?` needs a character after the 1
        {"*a*1?*", "x1ya", false},             // the order counts
        {"*ab", "aab", true},                  // the star must give back what it took
        {"*aab", "aaab", true},
        {"*x*y*z", "xyxyxyz", true},
        {"*x*y*z", "xyxyxy", false},
        {"**", "a", true},
        {"*\xc3\xa9*", "caf\xc3\xa9s", true},
        {"*\xc3\xa9", "caf\xc3\xa9s", false},
        {"?\xc3\xa9", "\xc3\xa9\xc3\xa9", true},
        {"a?.bin", "a\xef\xbf\xbd.bin", true},  // U+FFFD is one character too
    };
    for (const Case& c : cases) {
        const NameMatch match(c.pattern);
        EXPECT_TRUE(match.is_glob()) << c.pattern;
        EXPECT_EQ(match.matches(c.name), c.matches) << c.pattern << " against " << c.name;
    }
}

// A glob as a plain recursive definition over characters, ASCII letters folded.
bool defined_match(std::string_view pattern, std::string_view name) {
    const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    const auto length = [](std::string_view s) {
        const auto lead = static_cast<unsigned char>(s.front());
        return std::size_t{lead < 0x80 ? 1u : lead < 0xE0 ? 2u : lead < 0xF0 ? 3u : 4u};
    };
    if (pattern.empty()) return name.empty();
    if (pattern.front() == '*')
        return defined_match(pattern.substr(1), name) || (!name.empty() && defined_match(pattern, name.substr(length(name))));
    if (name.empty()) return false;
    if (pattern.front() == '?') return defined_match(pattern.substr(1), name.substr(length(name)));
    return fold(pattern.front()) == fold(name.front()) && defined_match(pattern.substr(1), name.substr(1));
}

TEST(NameMatch, GlobsAgreeWithTheirDefinitionOnRandomNames) {
    // Few distinct characters, so that stars have to try many places; multi-byte ones among them.
    const std::string_view characters[] = {"a", "A", "b", ".", "\xc3\xa9", "\xf0\x9f\x98\x80"};
    const std::string_view wildcards[] = {"*", "?"};
    std::mt19937 random(11);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    for (int round = 0; round < 20000; ++round) {
        std::string pattern, name;
        for (std::size_t i = pick(7); i > 0; --i) pattern += pick(3) == 0 ? wildcards[pick(2)] : characters[pick(6)];
        if (pattern.find_first_of("*?") == std::string::npos) pattern += "*";
        for (std::size_t i = pick(9); i > 0; --i) name += characters[pick(6)];
        EXPECT_EQ(NameMatch(pattern).matches(name), defined_match(pattern, name)) << pattern << " against " << name;
    }
}

}  // namespace
}  // namespace corvane

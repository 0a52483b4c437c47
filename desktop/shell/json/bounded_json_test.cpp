/*
 * Exercises parse_bounded_json at and past the nesting limit, and json::nests_within on documents
 * read without that limit. Two helpers build texts of a given depth for both: those at the limit
 * and one past it pin the boundary, while the huge ones would exhaust the call stack of a
 * recursive reader.
 */
#include <gtest/gtest.h>

#include <string>

#include "desktop/shell/json/bounded_json.hpp"

namespace corvane::shell {
namespace {

std::string nested_arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Each level adds five bytes, so the first object past 128 levels starts at byte 128 * 5 = 640, as
// the expected errors say. An array level adds one byte before the centre, hence byte 128 there.
std::string nested_objects(std::size_t levels) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += "{\"a\":";
    text += "1";
    return text + std::string(levels, '}');
}

TEST(ShellBoundedJson, ReadsValuesUpToTheLimitAndRefusesDeeperOnesWithoutRecursion) {
    struct Case {
        std::string text;
        std::string error;  // empty: read
    };
    // Errors are compared whole, so a change to the limit or to RapidJSON's wording needs new rows
    // here.
    const Case cases[] = {
        {R"({"kind":"shell","list":[1,"two",{"three":null}]})", ""},
        {" 3 \n", ""},
        {nested_arrays(kMaxJsonDepth), ""},
        {nested_objects(kMaxJsonDepth), ""},
        {nested_arrays(kMaxJsonDepth + 1), "nested deeper than 128 levels (at byte 128)"},
        {nested_objects(kMaxJsonDepth + 1), "nested deeper than 128 levels (at byte 640)"},
        {nested_arrays(1'000'000), "nested deeper than 128 levels (at byte 128)"},
        {nested_objects(300'000), "nested deeper than 128 levels (at byte 640)"},
        {"", "The document is empty. (at byte 0)"},
        {"{} {}", "The document root must not be followed by other values. (at byte 3)"},
        {"[1,", "Invalid value. (at byte 3)"},
    };
    for (const auto& c : cases) {
        rapidjson::Document document;
        auto read = parse_bounded_json(document, c.text);
        EXPECT_EQ(read ? std::string() : read.error(), c.error) << c.text.substr(0, 40);
    }
}

TEST(ShellBoundedJson, KeepsTheValueRead) {
    rapidjson::Document document;
    ASSERT_TRUE(parse_bounded_json(document, R"({"roots":{"recent":["/b","/a"]},"n":-3})"));
    ASSERT_TRUE(document.IsObject());
    EXPECT_STREQ(document["roots"]["recent"][1].GetString(), "/a");
    EXPECT_EQ(document["n"].GetInt(), -3);
}

TEST(ShellBoundedJson, MeasuresHowDeepAValueNests) {
    struct Case {
        std::string text;
        std::size_t levels;
        bool within;
    };
    // A scalar nests no level and an empty array one. In the row with "a" and "b", the object and
    // three arrays make four levels, so a limit of three fails although "a" is shallow.
    const Case cases[] = {
        {"3", 0, true},
        {"[]", 0, false},
        {"[]", 1, true},
        {R"([1,{"a":[2]},3])", 3, true},
        {R"([1,{"a":[2]},3])", 2, false},
        {R"({"a":{},"b":[[[]]]})", 3, false},
        {nested_arrays(1'000'000), kMaxJsonDepth, false},
        {nested_objects(1'000'000), 1'000'000, true},
    };
    for (const auto& c : cases) {
        rapidjson::Document document;
        // parse_bounded_json would refuse the deepest rows, so the document parses them directly,
        // still in iterative mode.
        document.Parse<rapidjson::kParseIterativeFlag>(c.text.data(), c.text.size());
        ASSERT_FALSE(document.HasParseError()) << c.text.substr(0, 40);
        EXPECT_EQ(json::nests_within(document, c.levels), c.within) << c.text.substr(0, 40) << " within " << c.levels;
    }
}

}  // namespace
}  // namespace corvane::shell

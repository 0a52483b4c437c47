#include <gtest/gtest.h>

#include "desktop/shell/bridge/chosen_path.hpp"

namespace corvane::shell {
namespace {

TEST(ShellChosenPath, HandsOverExactlyThePathChosenOrRefusesIt) {
    struct Case {
        std::optional<std::string> path;
        std::string json;   // the answer's JSON, when handed over
        std::string error;  // the refusal, when not
    };
    const Case cases[] = {
        {std::nullopt, "null", ""},
        {"/home/ana/scans", R"("/home/ana/scans")", ""},
        {"/home/ana/caf\xC3\xA9 \"q\" \\ \t", R"("/home/ana/caf)" "\xC3\xA9" R"( \"q\" \\ \t")", ""},
        // A Latin-1 name: no JSON string names it, so it is refused rather than changed.
        {"/home/ana/caf\xE9", "",
         "the chosen path \"/home/ana/caf\xEF\xBF\xBD\" cannot be used: its name holds bytes that are not UTF-8 "
         "text (shown as \xEF\xBF\xBD)"},
        {"/media/\xFF\xFE/scan.json", "",
         "the chosen path \"/media/\xEF\xBF\xBD\xEF\xBF\xBD/scan.json\" cannot be used: its name holds bytes that "
         "are not UTF-8 text (shown as \xEF\xBF\xBD)"},
    };
    for (const auto& c : cases) {
        auto answer = chosen_path_json(c.path);
        EXPECT_EQ(answer.value_or(""), c.json) << c.path.value_or("(cancelled)");
        EXPECT_EQ(answer ? "" : answer.error(), c.error) << c.path.value_or("(cancelled)");
    }
}

}  // namespace
}  // namespace corvane::shell

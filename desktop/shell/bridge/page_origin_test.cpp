#include <gtest/gtest.h>

#include "desktop/shell/bridge/page_origin.hpp"

namespace corvane::shell {
namespace {

// Several refused addresses contain the whole origin as a prefix and go on with '.', 'l', ':' or
// '@'; a bare prefix test would let them through.
TEST(BridgePageOrigin, TellsThePageOwnDocumentsFromAnyOther) {
    const struct {
        std::string_view uri;
        bool within;
    } cases[] = {
        {"corvane://app/index.html", true},
        {"corvane://app/", true},
        {"corvane://app", true},
        {"corvane://app?x=1", true},
        {"corvane://app/#top", true},
        {"corvane://other/index.html", false},
        {"corvane://app.example.org/index.html", false},
        {"corvane://application/index.html", false},
        {"corvane://app:8080/index.html", false},
        {"corvane://app@example.org/index.html", false},
        {"https://app/index.html", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(within_origin(c.uri, "corvane://app"), c.within) << c.uri;
}

}  // namespace
}  // namespace corvane::shell

/*
 * Runs decide_link over a table of clicks with interception on, then once with it off, and
 * compares the decisions. The function takes plain values, so no web view or window is needed
 * here. Neighbouring rows differ in single details, which ties a failing row to the condition that
 * decided it.
 */
#include <gtest/gtest.h>

#include "desktop/shell/window/link_policy.hpp"

namespace corvane::shell {
namespace {

TEST(LinkPolicy, DecidesEachKindOfClick) {
    using enum LinkDecision;
    struct Case {
        const char* what;
        LinkClick click;
        LinkDecision expected;
    };
    // A primary-button click on a link with no modifier held. Fields not named keep their
    // defaults, so ctrl, shift, alt and meta are false.
    auto click = [](std::string_view uri, bool blank) {
        return LinkClick{.uri = uri, .new_window = blank, .link_click = true, .button = 1};
    };
    // Works on a copy and returns it, so a row can state its one difference inline. The
    // middle-button row, for example, is the _blank https click with button 2 instead of 1, and
    // that alone turns open_external into ignore.
    auto with = [](LinkClick c, auto change) {
        change(c);
        return c;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"_blank https link", click("https://example.org/", true), open_external},
             {"_blank http link", click("http://example.org/", true), open_external},
             {"_blank mailto link", click("mailto:someone@example.org", true), open_external},
             {"_blank tel link", click("tel:+4912345", true), open_external},
             {"scheme in capitals", click("HTTPS://example.org/", true), open_external},
             {"ctrl on a plain link", with(click("https://example.org/", false), [](auto& c) { c.ctrl = true; }), open_external},
             {"shift on a plain link", with(click("https://example.org/", false), [](auto& c) { c.shift = true; }), open_external},
             {"plain click on an external link", click("https://example.org/", false), ignore},
             {"_blank file link", click("file:///etc/passwd", true), ignore},
             {"ctrl on a file link", with(click("file:///etc/passwd", false), [](auto& c) { c.ctrl = true; }), ignore},
             {"_blank javascript link", click("javascript:alert(1)", true), ignore},
             {"_blank with alt", with(click("https://example.org/", true), [](auto& c) { c.alt = true; }), ignore},
             {"_blank with meta", with(click("https://example.org/", true), [](auto& c) { c.meta = true; }), ignore},
             {"_blank with the middle button", with(click("https://example.org/", true), [](auto& c) { c.button = 2; }), ignore},
             {"script opening a window", with(click("https://example.org/", true), [](auto& c) { c.link_click = false; }), ignore},
             {"the page's own address", click("corvane://app/index.html", false), stay},
             {"the page's own address in a new window", click("corvane://app/index.html", true), ignore},
             {"about:blank frame", LinkClick{.uri = "about:blank"}, stay},
             {"a script navigating away", LinkClick{.uri = "https://example.org/"}, ignore},
         }) {
        // The rows share this line, so the row's text is what tells which one failed.
        EXPECT_EQ(decide_link(c.click, "corvane", true), c.expected) << c.what;
    }
}

TEST(LinkPolicy, WithoutInterceptionNothingLeavesThePage) {
    // The same click as the first row of the table above, which is opened externally there; the
    // last argument is the one difference.
    LinkClick blank{.uri = "https://example.org/", .new_window = true, .link_click = true, .button = 1};
    EXPECT_EQ(decide_link(blank, "corvane", false), LinkDecision::ignore);
}

}  // namespace
}  // namespace corvane::shell

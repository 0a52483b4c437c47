/*
 * Sorts a navigation into opening outside, staying in the view or being ignored. The outside case
 * is tested first, so a Ctrl click on a web link leaves even if the page itself uses that scheme.
 */
#include "desktop/shell/window/link_policy.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace corvane::shell {
namespace {

constexpr std::array<std::string_view, 4> kExternalSchemes{"http", "https", "mailto", "tel"};

std::string scheme_of(std::string_view uri) {
    auto colon = uri.find(':');
    if (colon == std::string_view::npos) {
        return {};
    }
    std::string scheme(uri.substr(0, colon));
    std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme;
}

bool taken_by_opener(const LinkClick& click) {
    if (!click.link_click) {
        return false;
    }
    // A plain click without modifiers qualifies only when it asks for a new window.
    bool plain_primary = click.button == 1 && !click.meta && !click.alt;
    return plain_primary && (click.new_window || click.ctrl || click.shift);
}

}  // namespace

LinkDecision decide_link(const LinkClick& click, std::string_view page_scheme, bool interception_on) {
    auto scheme = scheme_of(click.uri);
    if (interception_on && taken_by_opener(click) &&
        std::ranges::find(kExternalSchemes, scheme) != kExternalSchemes.end()) {
        return LinkDecision::open_external;
    }
    if (!click.new_window && (scheme == page_scheme || scheme == "about")) {
        return LinkDecision::stay;
    }
    return LinkDecision::ignore;
}

}  // namespace corvane::shell

// What happens when the page follows a link or opens a window. The page never leaves its own
// scheme: a click that the opener takes goes to the system's handler for the address, and
// everything else that would navigate away is ignored.
#pragma once

#include <string_view>

namespace corvane::shell {

struct LinkClick {
    std::string_view uri;
    bool new_window = false;  // the link's target is "_blank" (or the page called window.open)
    bool link_click = false;  // the user clicked a link (not a script navigating)
    unsigned button = 0;      // 1 is the primary button, 0 when no mouse was involved
    bool ctrl = false, shift = false, alt = false, meta = false;
};

enum class LinkDecision {
    stay,           // navigation inside the page's own scheme
    open_external,  // hand the address to the system's handler, the page stays
    ignore,         // drop it: the page stays where it is
};

// `page_scheme` is the scheme the page is served from ("corvane").
LinkDecision decide_link(const LinkClick& click, std::string_view page_scheme, bool interception_on);

}  // namespace corvane::shell

// Keeps the page on its own scheme and hands intercepted links to the system's handler.
#pragma once

#include <webkit/webkit.h>

namespace corvane::shell {

void connect_navigation_policy(WebKitWebView* view, bool intercept_links);

// Opens an address with the handler the desktop has for its scheme.
void open_url(const char* uri);

}  // namespace corvane::shell

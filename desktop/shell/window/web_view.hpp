// The web view that shows the page: its own web context with the page's scheme, and the
// content manager through which the bridge talks to the page.
#pragma once

#include <expected>
#include <string>

#include <webkit/webkit.h>

#include "desktop/shell/assets/assets.hpp"
#include "backend/glib/glib_handles.hpp"

namespace corvane::shell {

struct PageView {
    gobject_ptr<WebKitWebContext> context;
    gobject_ptr<WebKitUserContentManager> content;
    WebKitWebView* view = nullptr;  // floating until placed in the window
};

// `automation`: the view may be driven by a WebDriver session (test executable only).
std::expected<PageView, std::string> create_page_view(AssetTable assets, bool automation);

// "corvane://app/index.html" for the entry document "index.html".
std::string page_address(std::string_view entry_document);

}  // namespace corvane::shell

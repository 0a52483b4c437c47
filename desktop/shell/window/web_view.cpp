/*
 * Builds a web view from the parts it depends on: the context with its asset scheme, the content
 * manager, and then the view, which takes both as construction properties. If the context or the
 * view cannot be created, the caller gets an error text and the handles made so far release their
 * objects.
 */
#include "desktop/shell/window/web_view.hpp"

#include "desktop/shell/assets/asset_scheme.hpp"
#include "desktop/shell/window/rendering.hpp"

namespace corvane::shell {

std::string page_address(std::string_view entry_document) {
    // Strips all leading slashes, so "//index.html" and "index.html" give the same address. An
    // empty name gives the origin and a slash.
    while (!entry_document.empty() && entry_document.front() == '/') {
        entry_document.remove_prefix(1);
    }
    return std::string(kPageOrigin) + "/" + std::string(entry_document);
}

std::expected<PageView, std::string> create_page_view(AssetTable assets, bool automation) {
    PageView page;
    page.context = gobject_ptr<WebKitWebContext>::adopt(webkit_web_context_new());
    if (!page.context) {
        return std::unexpected("cannot create the web context");
    }
    register_asset_scheme(page.context.get(), assets);
    page.content = gobject_ptr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());

    // Stays null without automation. The context hands out an automation session only once
    // automation is allowed, so the order of the two calls below matters.
    WebKitNetworkSession* session = nullptr;
    if (automation) {
        webkit_web_context_set_automation_allowed(page.context.get(), TRUE);
        session = webkit_web_context_get_network_session_for_automation(page.context.get());
    }
    // The session can be given only at construction, hence two calls: the second leaves the
    // property out and WebKit picks its default.
    auto* widget = session != nullptr
                       ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", page.context.get(), "user-content-manager",
                                      page.content.get(), "network-session", session, "is-controlled-by-automation",
                                      automation, nullptr)
                       : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", page.context.get(), "user-content-manager",
                                      page.content.get(), "is-controlled-by-automation", automation, nullptr);
    if (widget == nullptr) {
        return std::unexpected("cannot create the web view");
    }
    page.view = WEBKIT_WEB_VIEW(widget);
    // Nothing has been loaded yet, so the first page already follows this setting.
    choose_page_rendering(webkit_web_view_get_settings(page.view));
    return page;
}

}  // namespace corvane::shell

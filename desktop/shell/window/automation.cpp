/*
 * Gives a WebDriver session the name and version of the application and the window's existing
 * view. One SessionTarget carries these from serve_automation_sessions to both signal handlers:
 * the context's signal announces a session, and the session's signal then asks for a view. The
 * context's handler owns the target, and the sessions only borrow it.
 */
#include "desktop/shell/window/automation.hpp"

#include <charconv>
#include <memory>

#include "backend/glib/glib_handles.hpp"

namespace corvane::shell {
namespace {

// The strings are copies of the configuration, but view is a plain pointer, so the view must
// outlive the sessions.
struct SessionTarget {
    std::string name;
    std::string version;
    WebKitWebView* view;
};

// "0.1.0-nightly.20260617.59" gives 0, 1, 0.
guint64 version_part(std::string_view version, int index) {
    for (int i = 0; i < index; ++i) {
        auto dot = version.find('.');
        // With no dot left the rest becomes empty: for "2.5" and index 2 the text goes "2.5", "5",
        // "".
        version = dot == std::string_view::npos ? std::string_view() : version.substr(dot + 1);
    }
    guint64 value = 0;
    // Stops at the first character that is no digit, so "0-nightly" gives 0. Without a leading
    // digit value stays 0.
    std::from_chars(version.data(), version.data() + version.size(), value);
    return value;
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<SessionTarget*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* target = static_cast<SessionTarget*>(data);
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, target->name.c_str());
    webkit_application_info_set_version(info, version_part(target->version, 0), version_part(target->version, 1),
                                        version_part(target->version, 2));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), target);
}

}  // namespace

void serve_automation_sessions(WebKitWebContext* context, const AppConfig& config, WebKitWebView* view) {
    // Lives as long as the context, which lives as long as the application.
    auto target = std::make_unique<SessionTarget>(SessionTarget{config.product_name, config.version, view});
    g_signal_connect_data(context, "automation-started", G_CALLBACK(on_automation_started),
                          user_data(std::move(target)),
                          [](gpointer data, GClosure*) { free_user_data<SessionTarget>(data); }, GConnectFlags{});
}

}  // namespace corvane::shell

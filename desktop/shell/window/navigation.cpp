/*
 * Turns WebKit's policy questions into link decisions and carries them out. The handler attached
 * by connect_navigation_policy packs a navigation or new-window action into a LinkClick, asks
 * decide_link, and tells WebKit to use or ignore the request. Addresses meant for outside go
 * through open_url, which launches asynchronously and drops a failure.
 */
#include "desktop/shell/window/navigation.hpp"

#include <gio/gio.h>

#include "desktop/shell/assets/asset_scheme.hpp"
#include "desktop/shell/window/link_policy.hpp"
#include "desktop/shell/window/rendering.hpp"

namespace corvane::shell {
namespace {

// The uri is a view into a string the action's request owns, so the result must not outlive the
// action. Meta and Super both count as meta.
LinkClick click_of(WebKitNavigationAction* action, bool new_window) {
    auto modifiers = webkit_navigation_action_get_modifiers(action);
    return LinkClick{
        .uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)),
        .new_window = new_window,
        .link_click = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
        .button = webkit_navigation_action_get_mouse_button(action),
        .ctrl = (modifiers & GDK_CONTROL_MASK) != 0,
        .shift = (modifiers & GDK_SHIFT_MASK) != 0,
        .alt = (modifiers & GDK_ALT_MASK) != 0,
        .meta = (modifiers & (GDK_META_MASK | GDK_SUPER_MASK)) != 0,
    };
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer intercept) {
    // FALSE leaves responses to WebKit's default handling. The early return also protects the cast
    // below, which fits navigation and new-window decisions but not a response.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        return FALSE;
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    auto click = click_of(action, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
    // The flag travels in the pointer value itself, as 0 or 1, so there is no user data to free.
    switch (decide_link(click, kPageScheme, GPOINTER_TO_INT(intercept) != 0)) {
    case LinkDecision::stay:
        webkit_policy_decision_use(decision);
        break;
    case LinkDecision::open_external:
        // The view covers a whole null-terminated string, so data() can serve as a C string.
        open_url(click.uri.data());
        webkit_policy_decision_ignore(decision);
        break;
    case LinkDecision::ignore:
        webkit_policy_decision_ignore(decision);
        break;
    }
    // TRUE tells WebKit that the decision was made here, which keeps its default handler from
    // running.
    return TRUE;
}

}  // namespace

void open_url(const char* uri) {
    // Without a desktop there may be no handler; the page has nothing to do about it.
    // The handler starts with the user's own environment, not the one chosen for this window.
    const auto context = launch_context_for_others();
    g_app_info_launch_default_for_uri_async(
        uri, context.get(), nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            // On failure the finish call fills in the error and the callback owns it; on success
            // it stays null and there is nothing to free.
            if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
                g_error_free(error);
            }
        },
        nullptr);
}

void connect_navigation_policy(WebKitWebView* view, bool intercept_links) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), GINT_TO_POINTER(intercept_links ? 1 : 0));
}

}  // namespace corvane::shell

/*
 * Reads the GL environment, applies the drawing choice to GTK's variables and WebKit's settings,
 * and remembers what it overwrote. choose_window_drawing records a variable's former value before
 * setting it, and launch_context_for_others replays that record for other programs. The record is
 * shared by the whole process and has no lock.
 */
#include "desktop/shell/window/rendering.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glib.h>

#include "desktop/shell/window/drawing_choice.hpp"

namespace corvane::shell {
namespace {

// Keeps unset apart from empty: unset gives nullopt, an empty value an empty view. The view points
// into the environment, so it holds only until the variable changes.
std::optional<std::string_view> variable(const char* name) {
    const char* value = g_getenv(name);
    return value != nullptr ? std::optional<std::string_view>(value) : std::nullopt;
}

GlEnvironment gl_environment() {
    return GlEnvironment{.render_node = has_gpu_render_node(),
                         .gsk_renderer = variable("GSK_RENDERER"),
                         .gdk_debug = variable("GDK_DEBUG"),
                         .software_gl = variable("LIBGL_ALWAYS_SOFTWARE")};
}

// The variables changed for GTK and the values the user had (nullopt: not set). Written once
// before any thread starts, read afterwards only.
std::vector<std::pair<std::string, std::optional<std::string>>>& changed_variables() {
    static std::vector<std::pair<std::string, std::optional<std::string>>> changed;
    return changed;
}

// A nullopt value means leave the variable alone: it is neither set nor recorded.
void set_variable(const char* name, const std::optional<std::string>& value) {
    if (!value) {
        return;
    }
    const auto before = variable(name);
    // The old value is copied before g_setenv runs, since the view may dangle after it.
    changed_variables().emplace_back(name, before ? std::optional<std::string>(*before) : std::nullopt);
    g_setenv(name, value->c_str(), TRUE);
}

}  // namespace

bool gpu_drawing_here() {
    return gpu_drawing(gl_environment());
}

void choose_window_drawing() {
    // Not a recursion: the argument selects the overload that decides, and this one applies its
    // answer.
    const auto drawing = choose_window_drawing(gl_environment());
    set_variable("GSK_RENDERER", drawing.gsk_renderer);
    set_variable("GDK_DEBUG", drawing.gdk_debug);
}

gobject_ptr<GAppLaunchContext> launch_context_for_others() {
    auto context = gobject_ptr<GAppLaunchContext>::adopt(g_app_launch_context_new());
    for (const auto& [name, value] : changed_variables()) {
        if (value) {
            g_app_launch_context_setenv(context.get(), name.c_str(), value->c_str());
        } else {
            // A variable the user never had is removed, not emptied. If GSK_RENDERER was unset and
            // got a value here, the launched program does not see it at all.
            g_app_launch_context_unsetenv(context.get(), name.c_str());
        }
    }
    return context;
}

void choose_page_rendering(WebKitSettings* settings) {
    if (!gpu_drawing_here()) {
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
}

}  // namespace corvane::shell

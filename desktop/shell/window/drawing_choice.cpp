/*
 * Decides from the environment whether GTK keeps its own renderer or is told to use cairo with GL
 * off. The caller's values are only read, and the answer holds its own strings, so it does not
 * depend on how long the environment's text lives.
 */
#include "desktop/shell/window/drawing_choice.hpp"

#include <algorithm>
#include <cctype>

namespace corvane::shell {
namespace {

bool set_and_not_empty(const std::optional<std::string_view>& value) {
    return value.has_value() && !value->empty();
}

// Mesa reads LIBGL_ALWAYS_SOFTWARE as a boolean: "1", "true", "yes", "y" (any case) mean on.
bool is_true(std::string_view value) {
    std::string lower(value);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "1" || lower == "true" || lower == "yes" || lower == "y";
}

// GDK_DEBUG is a list of flags separated by commas, colons, semicolons, spaces or tabs.
bool has_flag(std::string_view flags, std::string_view flag) {
    constexpr std::string_view separators = ",:; \t";
    while (!flags.empty()) {
        // For "events:gl-disable" the first turn compares "events" and cuts it off with its colon,
        // and the second finds the flag. Whole entries are compared, so "gl-disable-x" does not
        // match.
        const auto end = flags.find_first_of(separators);
        if (flags.substr(0, end) == flag) {
            return true;
        }
        if (end == std::string_view::npos) {
            break;
        }
        flags.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace

bool gpu_drawing(const GlEnvironment& env) {
    return env.render_node && !(env.software_gl.has_value() && is_true(*env.software_gl));
}

WindowDrawing choose_window_drawing(const GlEnvironment& env) {
    if (gpu_drawing(env) || set_and_not_empty(env.gsk_renderer)) {
        return {};
    }
    WindowDrawing drawing{.gsk_renderer = "cairo", .gdk_debug = std::nullopt};
    // When the flag is already listed neither branch runs, and the variable is left as it is.
    if (!set_and_not_empty(env.gdk_debug)) {
        drawing.gdk_debug = "gl-disable";
    } else if (!has_flag(*env.gdk_debug, "gl-disable")) {
        drawing.gdk_debug = std::string(*env.gdk_debug) + ",gl-disable";
    }
    return drawing;
}

}  // namespace corvane::shell

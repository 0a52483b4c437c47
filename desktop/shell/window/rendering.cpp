#include "desktop/shell/window/rendering.hpp"

#include <filesystem>
#include <system_error>

namespace corvane::shell {

bool gpu_available() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD")) {
            return true;
        }
    }
    return false;
}

void choose_window_renderer() {
    if (!gpu_available()) {
        g_setenv("GSK_RENDERER", "cairo", FALSE);
    }
}

void configure_page_rendering(WebKitWebContext* context, WebKitWebView* view) {
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    if (!gpu_available()) {
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
}

}  // namespace corvane::shell

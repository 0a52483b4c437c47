#include "desktop/shell/window/rendering.hpp"

namespace corvane::shell {

void choose_page_rendering(WebKitSettings* settings) {
    if (!has_gpu_render_node()) {
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
}

}  // namespace corvane::shell

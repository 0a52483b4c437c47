#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "desktop/shell/window/rendering.hpp"

namespace corvane::shell {

bool has_gpu_render_node() {
    // A node the user may not open (not in its group) leaves Mesa to emulate GL as if none were
    // there.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD") &&
            access(entry.path().c_str(), R_OK | W_OK) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace corvane::shell

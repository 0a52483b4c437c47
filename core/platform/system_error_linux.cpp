#include "core/platform/system_error.hpp"

#include <cerrno>
#include <cstring>

namespace corvane {

std::string os_error_text(int code) {
    char buffer[256];
    // The GNU strerror_r returns the message, which may or may not live in `buffer`.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return std::string(message) + " (os error " + std::to_string(code) + ")";
}

int link_loop_error() { return ELOOP; }
int invalid_name_error() { return EINVAL; }

}  // namespace corvane

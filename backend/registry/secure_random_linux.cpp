// getrandom(2) from the kernel's pool, which blocks only until the pool is first initialised.
#include "backend/registry/secure_random.hpp"

#include <cerrno>
#include <sys/random.h>

#include "core/platform/system_error.hpp"

namespace corvane::desktop {

std::expected<void, std::string> fill_secure_random(std::span<std::uint8_t> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace corvane::desktop

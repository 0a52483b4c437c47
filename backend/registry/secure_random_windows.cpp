// BCryptGenRandom with the system-preferred generator, so no algorithm handle is opened.
#include "backend/registry/secure_random.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <limits>

#include "core/platform/system_error.hpp"

namespace corvane::desktop {

std::expected<void, std::string> fill_secure_random(std::span<std::uint8_t> bytes) {
    static_assert(std::numeric_limits<ULONG>::max() >= 16);
    // BCryptGenRandom takes its length as a ULONG, so a larger span is refused here; the cast
    // below would otherwise shorten it and leave the end of the buffer unfilled.
    if (bytes.size() > std::numeric_limits<ULONG>::max()) return std::unexpected(os_error_text(ERROR_INVALID_PARAMETER));
    const NTSTATUS status = BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // NTSTATUS is signed and error codes have the top bit set, so a failure such as 0xC0000001
    // reads as negative.
    if (status < 0) {
        char text[64];
        std::snprintf(text, sizeof text, "the system's random source failed (status 0x%08lX)",
                      static_cast<unsigned long>(status));
        return std::unexpected(std::string(text));
    }
    return {};
}

}  // namespace corvane::desktop

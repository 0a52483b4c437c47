/*
 * Makes a scan id from 16 secure random bytes; a failure of the random source is returned, so no
 * id is built from the zeroed array.
 */
#include "backend/registry/scan_id.hpp"

#include <cstddef>

#include "backend/registry/secure_random.hpp"

namespace corvane::desktop {

std::string format_uuid_v4(std::array<std::uint8_t, 16> bytes) {
    // The high half is replaced and the low half kept: 0x66 becomes 0x46.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // The top two bits become 10, so this group starts with 8, 9, a or b.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

std::expected<std::string, std::string> new_scan_id() {
    std::array<std::uint8_t, 16> bytes{};
    if (auto filled = fill_secure_random(bytes); !filled) return std::unexpected(filled.error());
    return format_uuid_v4(bytes);
}

}  // namespace corvane::desktop

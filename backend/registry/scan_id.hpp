// Scan ids: random version-4 UUIDs in their 36-character lower-case text form.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>

namespace corvane::desktop {

// Sets the version (4) and variant (RFC 4122) bits of 16 random bytes and writes them as
// "xxxxxxxx-xxxx-4xxx-Nxxx-xxxxxxxxxxxx".
std::string format_uuid_v4(std::array<std::uint8_t, 16> bytes);
// 16 bytes from the system's secure random source; the error is the system's text.
std::expected<std::string, std::string> new_scan_id();

}  // namespace corvane::desktop

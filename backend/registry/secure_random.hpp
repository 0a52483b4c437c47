// Bytes from the system's cryptographically secure random source.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace corvane::desktop {

// Fills all of `bytes`, or answers the system's error text.
std::expected<void, std::string> fill_secure_random(std::span<std::uint8_t> bytes);

}  // namespace corvane::desktop

/*
 * Turns sizes and counts into short text with plain arithmetic, independent of the locale's digit
 * grouping.
 */
#include "cli/units.hpp"

#include <array>
#include <cstdio>
#include <string_view>

namespace corvane::cli {

std::string format_bytes(std::uint64_t bytes) {
    static constexpr std::array<std::string_view, 7> units = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) return std::to_string(bytes) + " B";
    // 1,048,575 bytes come to 1023.999 KiB, which would print as 1024.0, so they go one step
    // further and read "1.0 MiB". The largest input ends at "16.0 EiB".
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Move up while the value would print as 1024.0 or more in the current unit.
    while (value >= 1023.95 && unit + 1 < units.size()) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit].data());
    return text;
}

std::string format_count(std::uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: for 1234567
        // before the 2 (six left) and the 5 (three left). The test on `i` keeps 123 from becoming
        // ",123".
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

}  // namespace corvane::cli

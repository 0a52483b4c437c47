// Sizes and counts as people read them.
#pragma once

#include <cstdint>
#include <string>

namespace corvane::cli {

// Binary units: "512 B", "1.0 KiB", "12.3 GiB", up to EiB.
std::string format_bytes(std::uint64_t bytes);
// Thousands separated by commas: "1,234,567".
std::string format_count(std::uint64_t count);

}  // namespace corvane::cli

/*
 * Scans /proc/meminfo for its MemAvailable line and returns the number there in bytes. A file that
 * cannot be opened, a missing line and a value with no digits all end as no value.
 */
#include "core/platform/available_memory.hpp"

#include <charconv>
#include <fstream>
#include <string>
#include <string_view>

namespace corvane {

std::optional<std::uint64_t> available_memory() {
    std::ifstream meminfo("/proc/meminfo");
    constexpr std::string_view key = "MemAvailable:";
    for (std::string line; std::getline(meminfo, line);) {
        if (!line.starts_with(key)) continue;
        std::size_t at = key.size();
        while (at < line.size() && line[at] == ' ') ++at;
        std::uint64_t kib = 0;
        const auto [end, error] = std::from_chars(line.data() + at, line.data() + line.size(), kib);
        if (error != std::errc{} || end == line.data() + at) return std::nullopt;
        // The kernel's "kB" means 1024 bytes, so 2048 becomes 2097152.
        return kib * 1024;
    }
    return std::nullopt;
}

}  // namespace corvane

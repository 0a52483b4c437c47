/*
 * Recognises compressed scan files by name and bounds how far one may expand.
 */
#include "core/scan_files/compressed_scan_file.hpp"

#include <algorithm>
#include <limits>

namespace corvane {

bool is_compressed_scan_file(const std::filesystem::path& path) { return path.extension() == ".zst"; }

std::uint64_t decompressed_limit(std::uint64_t compressed_size, std::optional<std::uint64_t> available) {
    constexpr std::uint64_t unbounded = std::numeric_limits<std::uint64_t>::max();
    // Compared by division, since the product itself could wrap.
    const std::uint64_t by_ratio =
        compressed_size > unbounded / max_compression_ratio ? unbounded : compressed_size * max_compression_ratio;
    const std::uint64_t by_memory = available ? *available / 2 : unbounded;
    // The floor is applied last, so it wins: 10 MiB with 32 MiB available gives min(2000, 16) MiB,
    // raised to 64.
    return std::max(min_decompressed_limit, std::min(by_ratio, by_memory));
}

}  // namespace corvane

// Saturating arithmetic for sizes and counts: sums stop at the largest value instead of wrapping.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace corvane {

constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

// Optional sizes combine so that absent with x gives x.
constexpr std::optional<std::uint64_t> combine_optional(std::optional<std::uint64_t> a,
                                                        std::optional<std::uint64_t> b) noexcept {
    if (!a) return b;
    if (!b) return a;
    return saturating_add(*a, *b);
}

}  // namespace corvane

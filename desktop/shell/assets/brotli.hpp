// Brotli (RFC 7932) for the embedded page: compressed once when the executable is built,
// decompressed each time the web view asks for a file.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace corvane::shell {

// Compresses at the highest quality; used by the build-time embedder.
std::vector<std::uint8_t> brotli_compress(std::span<const std::uint8_t> data);

// Decompresses a whole stream; `expected_size` is a hint for the first allocation.
std::expected<std::string, std::string> brotli_decompress(std::span<const std::uint8_t> compressed,
                                                          std::size_t expected_size = 0);

}  // namespace corvane::shell

/*
 * Compresses one buffer into a single Brotli stream in one call, at the highest quality setting.
 */
#include <stdexcept>

#include <brotli/encode.h>

#include "desktop/shell/assets/brotli.hpp"

namespace corvane::shell {

std::vector<std::uint8_t> brotli_compress(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()));
    // Goes in as the buffer's capacity and comes back as the stream's real length, which the final
    // resize trims to.
    std::size_t out_size = out.size();
    if (BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                              data.size(), data.data(), &out_size, out.data()) == BROTLI_FALSE) {
        throw std::runtime_error("brotli compression failed");
    }
    out.resize(out_size);
    return out;
}

}  // namespace corvane::shell

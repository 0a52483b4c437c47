/*
 * Unpacks one complete Brotli stream into a string, with a decoder that is freed on every return
 * path. The output buffer starts at a given or estimated size and doubles while the decoder asks
 * for room; the input position carries over between rounds. Decoding failures come back as text,
 * with separate messages for trailing, truncated and corrupt input.
 */
#include <brotli/decode.h>

#include "desktop/shell/assets/brotli.hpp"
#include "backend/glib/glib_handles.hpp"

namespace corvane::shell {

using brotli_decoder = handle<BrotliDecoderState, BrotliDecoderDestroyInstance>;

std::expected<std::string, std::string> brotli_decompress(std::span<const std::uint8_t> compressed,
                                                          std::size_t expected_size) {
    brotli_decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) {
        return std::unexpected("cannot create a brotli decoder");
    }
    std::string out;
    // The size is only a starting point: with 0 given, 100 compressed bytes start at 464 and grow
    // to 928 if needed.
    out.resize(expected_size > 0 ? expected_size : compressed.size() * 4 + 64);
    std::size_t in_left = compressed.size();
    const std::uint8_t* in_next = compressed.data();
    std::size_t written = 0;
    for (;;) {
        std::size_t out_left = out.size() - written;
        // Recomputed each round, because the resize below can move the buffer.
        auto* out_next = reinterpret_cast<std::uint8_t*>(out.data()) + written;
        auto result = BrotliDecoderDecompressStream(decoder.get(), &in_left, &in_next, &out_left,
                                                    &out_next, nullptr);
        written = out.size() - out_left;
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            if (in_left != 0) {
                return std::unexpected("trailing bytes after the brotli stream");
            }
            out.resize(written);
            return out;
        }
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            out.resize(out.size() * 2);
            continue;
        }
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
            return std::unexpected("truncated brotli stream");
        }
        return std::unexpected(std::string("corrupt brotli stream: ") +
                               BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
    }
}

}  // namespace corvane::shell

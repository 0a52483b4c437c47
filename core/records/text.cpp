/*
 * Finds where bytes stop being well-formed UTF-8 and replaces only those places. One decoding
 * step, sequence_length, serves both the validity check and the lossy copy, so the two agree on
 * what is well-formed. Both step over ASCII bytes before calling it, because it reports a lead
 * byte below 0x80 as ill-formed.
 */
#include "core/records/text.hpp"

#include <cstddef>
#include <cstdint>

namespace corvane {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `at`, or 0 when it is ill-formed; `consumed`
// is then the length of its maximal subpart (at least 1), which becomes one U+FFFD.
std::size_t sequence_length(std::string_view s, std::size_t at, std::size_t& consumed) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    std::uint8_t lead = byte(at);
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrowed second byte shuts out overlong forms (E0 80..9F, F0 80..8F), surrogates (ED
        // A0..BF) and values above U+10FFFF (F4 90..BF).
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        consumed = 1;
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        bool ok = at + k < s.size() && byte(at + k) >= (k == 1 ? low : 0x80) && byte(at + k) <= (k == 1 ? high : 0xBF);
        if (!ok) {
            // Byte k is left out because it may start a sequence of its own: E2 82 61 fails at k =
            // 2, so two bytes are replaced and the "a" is kept.
            consumed = k;
            return 0;
        }
    }
    consumed = length;
    return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t consumed = 0;
        if (sequence_length(bytes, i, consumed) == 0) return false;
        i += consumed;
    }
    return true;
}

void append_lossy_utf8(std::string& out, std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t run = i;  // copy the longest valid run at once
        while (run < bytes.size()) {
            if (static_cast<std::uint8_t>(bytes[run]) < 0x80) {
                ++run;
                continue;
            }
            std::size_t consumed = 0;
            if (sequence_length(bytes, run, consumed) == 0) break;
            run += consumed;
        }
        out.append(bytes.substr(i, run - i));
        if (run == bytes.size()) return;
        // Decodes again at the byte that stopped the run, to learn how much one U+FFFD covers;
        // that is at least 1, so the outer loop advances.
        std::size_t consumed = 0;
        sequence_length(bytes, run, consumed);
        out.append(replacement);
        i = run + consumed;
    }
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_lossy_utf8(out, bytes);
    return out;
}

void lower_ascii(std::string_view text, std::string& out) {
    out.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = fold_ascii(text[i]);
}

}  // namespace corvane

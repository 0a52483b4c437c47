/*
 * Makes raw names fit for a terminal and cuts them to a width, counting one column for each code
 * point. Text should pass through display_text before the other two functions, which find
 * characters by skipping continuation bytes and so count rightly only on valid UTF-8.
 */
#include "cli/display_text.hpp"

#include "core/records/text.hpp"

namespace corvane::cli {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::string display_text(std::string_view raw_bytes) {
    const std::string text = lossy_utf8(raw_bytes);
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            shown += '?';
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // Skipping the second byte keeps a stray continuation byte out of the result. C2 A0,
            // the no-break space, is above the range and stays.
            shown += '?';  // C1 controls, U+0080 to U+009F
            ++i;
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return shown;
}

std::size_t text_columns(std::string_view text) {
    std::size_t columns = 0;
    for (char c : text) columns += is_continuation(static_cast<unsigned char>(c)) ? 0 : 1;
    return columns;
}

std::string keep_end(std::string_view text, std::size_t columns) {
    if (text_columns(text) <= columns) return std::string(text);
    // Without this return, columns - 1 below would wrap around.
    if (columns == 0) return {};
    // Drop whole code points from the front until the rest and the mark fit.
    std::size_t drop = text_columns(text) - (columns - 1);
    // For "/usr/lib" in 5 columns, drop is 8 - 4 = 4: "/usr" goes and the mark plus "/lib"
    // remains.
    std::size_t start = 0;
    while (drop > 0) {
        ++start;
        while (start < text.size() && is_continuation(static_cast<unsigned char>(text[start]))) ++start;
        --drop;
    }
    return "\xE2\x80\xA6" + std::string(text.substr(start));
}

}  // namespace corvane::cli

/*
 * Prepares text for the page's script. script_string escapes a text into a literal, is_json_text
 * runs a parser over a text and keeps nothing but the verdict, and json_array_text joins messages
 * without looking inside them, so each must already be valid JSON.
 */
#include "desktop/shell/js_text.hpp"

#include <cstdio>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

namespace corvane::shell {

std::string script_string(std::string_view text) {
    std::string out;
    // Leaves room for the quotes and some escapes: 80 bytes reserve 92. With more escapes the
    // string simply grows.
    out.reserve(text.size() + text.size() / 8 + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                       (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
                // U+2028 and U+2029 end a line in older script engines.
                out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                // Both characters take three bytes, E2 80 A8 or E2 80 A9: this skips two and the
                // loop's own step the third.
                i += 2;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

bool is_json_text(std::string_view text) {
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(text.data(), text.size());
    rapidjson::BaseReaderHandler<> ignore;
    // Left to check the end itself, the reader would take a zero byte after the value as the end
    // of the input. Stopping at the value lets the loop below see that byte and refuse it.
    constexpr unsigned flags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseStopWhenDoneFlag;
    if (reader.Parse<flags>(stream, ignore).IsError()) {
        return false;
    }
    // Only white space may follow the value.
    for (auto rest = text.substr(stream.Tell()); char c : rest) {
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            return false;
        }
    }
    return true;
}

std::string json_array_text(std::span<const std::string> messages) {
    // Two brackets, and a comma counted for each message: sizes 3 and 4 reserve 11 bytes and fill
    // 10. An empty span gives "[]".
    std::size_t size = 2;
    for (const auto& m : messages) {
        size += m.size() + 1;
    }
    std::string out;
    out.reserve(size);
    out += '[';
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += messages[i];
    }
    out += ']';
    return out;
}

}  // namespace corvane::shell

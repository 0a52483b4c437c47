/*
 * Validates a text with a streaming RapidJSON parse that builds no document, and joins messages by
 * plain concatenation, taking each one as JSON text without checking it.
 */
#include "desktop/shell/bridge/js_text.hpp"

#include <rapidjson/reader.h>

namespace corvane::shell {

bool is_json_text(std::string_view text) {
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(text.data(), text.size());
    rapidjson::BaseReaderHandler<> ignore;
    // Iterative: a deeply nested answer is checked without exhausting the stack.
    constexpr unsigned flags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseStopWhenDoneFlag;
    // The parser stops after the first complete value, so "1 2" gets past this test and is refused
    // by the loop below; an empty text already fails here.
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
    // Two brackets and one comma per message, so the appends never reallocate: "1" and "22"
    // reserve 7 bytes for the 6 of [1,22].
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

/*
 * Parses JSON into a RapidJSON document while counting the open containers. The reader sends its
 * events to DepthLimit, which forwards them to the document but answers false for a container past
 * the limit, and that stops the reader. parse_bounded_json then reports success or a message with
 * a byte offset.
 */
#include "desktop/shell/json/bounded_json.hpp"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

namespace corvane::shell {
namespace {

// Hands the reader's events on to the document, refusing to open a container past the limit.
class DepthLimit {
public:
    explicit DepthLimit(rapidjson::Document& document) : document_(document) {}

    bool Null() { return document_.Null(); }
    bool Bool(bool b) { return document_.Bool(b); }
    bool Int(int i) { return document_.Int(i); }
    bool Uint(unsigned u) { return document_.Uint(u); }
    bool Int64(std::int64_t i) { return document_.Int64(i); }
    bool Uint64(std::uint64_t u) { return document_.Uint64(u); }
    bool Double(double d) { return document_.Double(d); }
    // The reader calls this only under kParseNumbersAsStringsFlag, which is not set here.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) {
        return document_.RawNumber(text, length, copy);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return document_.String(text, length, copy);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return document_.Key(text, length, copy); }
    bool StartObject() { return open() && document_.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        --depth_;
        return document_.EndObject(members);
    }
    bool StartArray() { return open() && document_.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --depth_;
        return document_.EndArray(elements);
    }

    bool too_deep() const { return too_deep_; }

private:
    bool open() {
        // The check comes before the count: with a limit of 128, the 128th container opens at
        // depth 127 and the next one is refused.
        too_deep_ = depth_ == kMaxJsonDepth;
        depth_ += too_deep_ ? 0 : 1;
        return !too_deep_;
    }

    rapidjson::Document& document_;
    std::size_t depth_ = 0;
    bool too_deep_ = false;
};

}  // namespace

std::expected<void, std::string> parse_bounded_json(rapidjson::Document& document, std::string_view text) {
    rapidjson::MemoryStream stream(text.data(), text.size());
    rapidjson::Reader reader;
    DepthLimit limit(document);
    rapidjson::ParseResult result;
    auto read = [&](rapidjson::Document&) {
        // The iterative mode keeps the open containers on the reader's heap stack, so deep input
        // does not use up the call stack.
        result = reader.Parse<rapidjson::kParseIterativeFlag>(stream, limit);
        return !result.IsError();
    };
    // Populate takes over the built value only when read returns true; after an error the document
    // keeps the value it had.
    document.Populate(read);
    if (!result.IsError()) {
        return {};
    }
    // A refused container reaches the reader as a general termination error, so too_deep() selects
    // the text that names the cause.
    const std::string what = limit.too_deep()
                                 ? "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"
                                 : std::string(rapidjson::GetParseError_En(result.Code()));
    return std::unexpected(what + " (at byte " + std::to_string(result.Offset()) + ")");
}

}  // namespace corvane::shell

/*
 * Turns the page's request text into a BridgeRequest, and a CommandResult into reply text. Parsing
 * goes from the bounded JSON reader through an object check to three required string members, and
 * a failure at any step returns a message for the page. Replies take one of two routes: JSON
 * bodies are spliced in as they are, plain text is escaped by a JSON writer.
 */
#include "desktop/shell/bridge/bridge_protocol.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "desktop/shell/bridge/js_text.hpp"
#include "desktop/shell/json/bounded_json.hpp"

namespace corvane::shell {
namespace {

// The caller must have checked that the value is a JSON object, as FindMember requires. Copying by
// length keeps a text with an embedded NUL whole.
std::expected<std::string, std::string> string_member(const rapidjson::Value& object, const char* key) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsString()) {
        return std::unexpected(std::string("bridge request without a string \"") + key + "\"");
    }
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

std::string string_reply(std::string_view status, std::string_view text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("status");
    writer.String(status.data(), static_cast<rapidjson::SizeType>(status.size()));
    writer.Key("body");
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    writer.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

// Inserts both parts without escaping, so json_body must already be valid JSON and status free of
// quotes. "ok" and "null" give {"status":"ok","body":null}.
std::string value_reply(std::string_view status, std::string_view json_body) {
    std::string out = "{\"status\":\"";
    out += status;
    out += "\",\"body\":";
    out += json_body;
    out += '}';
    return out;
}

}  // namespace

std::expected<BridgeRequest, std::string> parse_bridge_request(std::string_view text) {
    rapidjson::Document document;
    if (auto parsed = parse_bounded_json(document, text); !parsed) {
        return std::unexpected("malformed bridge request: " + parsed.error());
    }
    if (!document.IsObject()) {
        return std::unexpected("malformed bridge request: not a JSON object");
    }
    auto kind = string_member(document, "kind");
    auto name = string_member(document, "name");
    auto args = string_member(document, "args");
    // With several members missing, the first in the order kind, name, args is reported. Whether
    // args itself holds valid JSON is not checked here.
    if (!kind || !name || !args) {
        return std::unexpected(!kind ? kind.error() : !name ? name.error() : args.error());
    }
    BridgeRequest request{BridgeRequest::Kind::invoke, std::move(*name), std::move(*args)};
    if (*kind == "shell") {
        request.kind = BridgeRequest::Kind::shell;
    } else if (*kind != "invoke") {
        return std::unexpected("unknown bridge request kind " + *kind);
    }
    return request;
}

std::string bridge_reply(const desktop::CommandResult& result) {
    using Kind = desktop::CommandResult::Kind;
    switch (result.kind) {
    case Kind::ok:
    case Kind::error:
        // A body that is not JSON would break the page's reading of every reply: answer a
        // failure the page can show instead.
        if (!is_json_text(result.body)) {
            return string_reply("fail", "the backend answered text that is not JSON");
        }
        return value_reply(result.kind == Kind::ok ? "ok" : "error", result.body);
    case Kind::fail:
        break;
    }
    // Failure text is free-form, so it skips the JSON check and goes through the escaping writer.
    return string_reply("fail", result.body);
}

}  // namespace corvane::shell

/*
 * Pins the texts that cross the bridge: how requests are read or refused, how each kind of result
 * is written, and how the JSON text helpers judge and join messages. Replies are compared
 * character by character, so a change in member order, spacing or wording fails here. Input nested
 * a million levels deep must be refused as a request but accepted by is_json_text.
 */
#include <gtest/gtest.h>

#include "desktop/shell/bridge/bridge_protocol.hpp"
#include "desktop/shell/bridge/js_text.hpp"

namespace corvane::shell {
namespace {

using desktop::CommandResult;

// The arguments lose just one layer of escaping, the one that made them a string; the nested sort
// object stays text with its keys in order.
TEST(BridgeProtocol, ReadsRequestsWithTheirArgumentTextUnchanged) {
    auto request = parse_bridge_request(
        R"({"kind":"invoke","name":"get_children","args":"{\"scan_id\":\"x\",\"sort\":{\"by\":\"name\",\"direction\":\"asc\"}}"})");
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(*request, (BridgeRequest{BridgeRequest::Kind::invoke, "get_children",
                                       R"({"scan_id":"x","sort":{"by":"name","direction":"asc"}})"}));
    auto shell = parse_bridge_request(R"({"kind":"shell","name":"pick_folder","args":"{}"})");
    ASSERT_TRUE(shell.has_value());
    EXPECT_EQ(shell->kind, BridgeRequest::Kind::shell);
}

TEST(BridgeProtocol, RefusesRequestsThePageBridgeCannotSend) {
    // Nested a million deep: refused without exhausting the stack.
    const std::string deep_array = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    const std::string deep_member = R"({"kind":"invoke","name":"x","args":"{}","more":)" + deep_array + "}";
    // In turn: no JSON, not an object, args missing, name missing, an unknown kind, a numeric
    // name, args as an object instead of text, and the two deep inputs.
    for (std::string_view text : std::initializer_list<std::string_view>{
             "", "[]", "{\"kind\":\"invoke\",\"name\":\"x\"}", "{\"kind\":\"invoke\",\"args\":\"{}\"}",
             "{\"kind\":\"eval\",\"name\":\"x\",\"args\":\"{}\"}", "{\"kind\":\"invoke\",\"name\":1,\"args\":\"{}\"}",
             "{\"kind\":\"invoke\",\"name\":\"x\",\"args\":{}}", deep_array, deep_member}) {
        EXPECT_FALSE(parse_bridge_request(text).has_value()) << text.substr(0, 80);
    }
    // The text before the first bracket is 47 bytes. The object is level 1, so the 128th bracket
    // opens level 129, at offset 47 + 127 = 174.
    EXPECT_EQ(parse_bridge_request(deep_member).error(),
              "malformed bridge request: nested deeper than 128 levels (at byte 174)");
}

TEST(BridgeProtocol, WritesTheThreeKindsOfReply) {
    struct Case {
        CommandResult result;
        std::string_view reply;
    };
    // Ok and error bodies appear unquoted, a fail body as an escaped string. The last case is an
    // ok result with cut-off JSON, which must turn into fail.
    for (const auto& c : std::initializer_list<Case>{
             {{CommandResult::Kind::ok, R"({"scanId":"abc","status":"running"})"},
              R"({"status":"ok","body":{"scanId":"abc","status":"running"}})"},
             {{CommandResult::Kind::ok, "null"}, R"({"status":"ok","body":null})"},
             {{CommandResult::Kind::error, R"({"kind":"scanNotFound","message":{"scan_id":"x"}})"},
              R"({"status":"error","body":{"kind":"scanNotFound","message":{"scan_id":"x"}}})"},
             {{CommandResult::Kind::fail, "invalid args `scan_id` for command `cancel_scan`: \"quoted\""},
              R"({"status":"fail","body":"invalid args `scan_id` for command `cancel_scan`: \"quoted\""})"},
             {{CommandResult::Kind::ok, "{\"broken\":"}, R"({"status":"fail","body":"the backend answered text that is not JSON"})"},
         }) {
        EXPECT_EQ(bridge_reply(c.result), c.reply);
    }
}

TEST(ScriptText, TellsJsonTextFromAnythingElse) {
    for (std::string_view good : {"{}", "[1,2]", "null", "\"x\"", R"({"type":"progress","entriesScanned":1})", " 3 \n"}) {
        EXPECT_TRUE(is_json_text(good)) << good;
    }
    // A deeply nested answer is checked without exhausting the stack.
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    EXPECT_TRUE(is_json_text(deep));
    // Starting with a valid value is not enough: "{} {}" and "1;alert(1)" go on after it. The byte
    // \xff is not UTF-8, so its string is refused too.
    for (std::string_view bad : {"", "{", "{} {}", "alert(1)", "[1,]", "\"\xff\"", "1;alert(1)"}) {
        EXPECT_FALSE(is_json_text(bad)) << bad;
    }
}

TEST(ScriptText, JoinsMessagesIntoOneArray) {
    std::vector<std::string> messages{R"({"type":"started"})", "2"};
    // Messages are JSON already and are joined unquoted: "2" becomes the number 2.
    EXPECT_EQ(json_array_text(messages), R"([{"type":"started"},2])");
    EXPECT_EQ(json_array_text({}), "[]");
}

}  // namespace
}  // namespace corvane::shell

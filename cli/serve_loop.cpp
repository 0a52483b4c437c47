/*
 * Answers requests that arrive as one JSON object per line. serve_lines fetches a line, and
 * answer_line checks it, runs the command through the dispatcher and wraps the result under ok,
 * error or fail. Channels made for a command post to the same LineWriter as the answers, so their
 * messages can appear between them; the lock in FdLineWriter keeps each line whole.
 */
#include "cli/serve_loop.hpp"

#include <cerrno>
#include <unistd.h>
#include <utility>
#include <vector>

#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "core/records/records_json.hpp"

namespace corvane::cli {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

std::string to_text(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    value.Accept(w);
    return {buffer.GetString(), buffer.GetSize()};
}

// Posts each message as {"channel":<value>,"message":<message>}.
class LineChannel final : public desktop::Channel {
public:
    // channel_value is already JSON text and goes in unquoted: 7 gives {"channel":7,"message": as
    // the start of each posted line.
    LineChannel(std::shared_ptr<LineWriter> out, const std::string& channel_value)
        : out_(std::move(out)), prefix_(R"({"channel":)" + channel_value + R"(,"message":)") {}
    // json_text must be a complete JSON value, as it is inserted without escaping. The result is
    // false when the line could not be written.
    bool post(std::string_view json_text) override {
        std::string line;
        line.reserve(prefix_.size() + json_text.size() + 1);
        line.append(prefix_).append(json_text).push_back('}');
        return out_->write_line(line);
    }

private:
    std::shared_ptr<LineWriter> out_;
    std::string prefix_;
};

// A null id leaves the "id" key out. RawValue copies raw_json unchecked, so the caller must pass
// valid JSON.
std::string line_with(const rapidjson::Value* id, std::string_view key, std::string_view raw_json) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    if (id) {
        w.Key("id");
        id->Accept(w);
    }
    w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
    w.RawValue(raw_json.data(), raw_json.size(), rapidjson::kObjectType);
    w.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

// Takes plain text, which has to become a quoted JSON string before line_with can insert it raw.
std::string fail_line(const rapidjson::Value* id, std::string_view text) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    json::write_text(w, text);
    return line_with(id, "fail", {buffer.GetString(), buffer.GetSize()});
}

}  // namespace

// The lock is held until the whole line is out, because one line may take several writes.
bool FdLineWriter::write_line(std::string_view line) {
    std::lock_guard lock(mutex_);
    buffer_.assign(line);
    buffer_.push_back('\n');
    std::string_view rest = buffer_;
    // write may accept only part: if 60 of 100 bytes go out, the next round sends the other 40. An
    // interrupted call is repeated; any other failure gives up, possibly after part of the line.
    while (!rest.empty()) {
        const ssize_t written = ::write(fd_, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string answer_line(const desktop::Dispatcher& dispatcher, std::string_view line,
                        const std::shared_ptr<LineWriter>& out) {
    rapidjson::Document request;
    // Iterative parsing keeps a deeply nested line from using up the call stack, and invalid
    // encoding counts as a parse error.
    request.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(line.data(), line.size());
    if (request.HasParseError())
        return fail_line(nullptr, std::string("the line is not JSON: ") + rapidjson::GetParseError_En(request.GetParseError()) +
                                      " (at byte " + std::to_string(request.GetErrorOffset()) + ")");
    if (!request.IsObject())
        return fail_line(nullptr, "the line is not a JSON object: found " + json::describe_unexpected(request));
    // Must precede the uses of id and args below, since Accept recurses into nested values.
    if (!json::nests_within(request, json::max_nesting))
        return fail_line(nullptr, "the line nests deeper than " + std::to_string(json::max_nesting) + " levels");

    const auto id_member = request.FindMember("id");
    // An id of JSON null is still present and is echoed; only a missing one gives nullptr.
    const rapidjson::Value* id = id_member == request.MemberEnd() ? nullptr : &id_member->value;
    const auto cmd = request.FindMember("cmd");
    if (cmd == request.MemberEnd() || !cmd->value.IsString())
        return fail_line(id, "the line has no \"cmd\" string naming the command");
    const auto args = request.FindMember("args");
    const std::string args_text = args == request.MemberEnd() ? "{}" : to_text(args->value);

    // The lambda borrows out for this call only, but each channel copies the shared pointer and
    // can outlive the request.
    const desktop::ChannelResolver channels = [&out](const rapidjson::Value& value)
        -> std::expected<std::shared_ptr<desktop::Channel>, std::string> {
        return std::make_shared<LineChannel>(out, to_text(value));
    };
    // Passing the length keeps a name with an escaped null character whole.
    const desktop::CommandResult result = dispatcher.dispatch(
        std::string_view(cmd->value.GetString(), cmd->value.GetStringLength()), args_text, channels);
    switch (result.kind) {
        case desktop::CommandResult::Kind::ok: return line_with(id, "ok", result.body);
        case desktop::CommandResult::Kind::error: return line_with(id, "error", result.body);
        case desktop::CommandResult::Kind::fail: return fail_line(id, result.body);
    }
    return fail_line(id, result.body);
}

// Requests are answered one at a time until next_line returns no value. An empty line is still a
// request and gets a fail answer; a failed write does not end the loop.
void serve_lines(const desktop::Dispatcher& dispatcher, const std::function<std::optional<std::string>()>& next_line,
                 const std::shared_ptr<LineWriter>& out) {
    while (auto line = next_line()) (void)out->write_line(answer_line(dispatcher, *line, out));
}

}  // namespace corvane::cli

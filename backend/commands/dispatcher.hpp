// The command surface: one entry point, independent of any window. A host (the window's bridge,
// `corvane-cli serve`, tests) hands in a command name and its argument object as JSON text and
// gets back exactly one of three answers.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

#include "backend/registry/channel.hpp"

namespace corvane::desktop {

class AppState;
class Platform;

struct CommandResult {
    enum class Kind {
        ok,     // body: the result as JSON text
        error,  // body: the AppError as JSON text, {"kind":…,"message":{…}}
        fail,   // body: the bridge's failure string (plain text, not JSON), e.g.
                // "command cancel_scan missing required key scan_id"
    };
    Kind kind = Kind::ok;
    std::string body;
    friend bool operator==(const CommandResult&, const CommandResult&) = default;
};

// Turns the value of a "progress_channel" argument into a channel. The host decides what the
// value means (the window: a channel id the page created; serve: any JSON value). An error is the
// {reason} of the "invalid args `progress_channel` for command `start_scan`: {reason}" failure.
using ChannelResolver =
    std::function<std::expected<std::shared_ptr<Channel>, std::string>(const rapidjson::Value& value)>;

class Dispatcher {
public:
    Dispatcher(std::shared_ptr<AppState> state, std::shared_ptr<Platform> platform);
    // Runs the command to completion on the calling thread; safe to call from several threads.
    CommandResult dispatch(std::string_view command, std::string_view args_json,
                           const ChannelResolver& channels) const;

private:
    std::shared_ptr<AppState> state_;
    std::shared_ptr<Platform> platform_;
};

}  // namespace corvane::desktop

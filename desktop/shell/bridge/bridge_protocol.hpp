// The texts that travel between the page's bridge object and the shell.
//
// Request (page to shell), one JSON text: {"kind":"invoke"|"shell","name":"…","args":"<JSON text>"}.
// The arguments travel as JSON text inside the request, so their key order reaches the
// backend untouched. Reply (shell to page), one JSON text:
//   {"status":"ok","body":<result>}      the call's result
//   {"status":"error","body":<AppError>} a command's error record
//   {"status":"fail","body":"<text>"}    the bridge's failure string
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "backend/commands/dispatcher.hpp"

namespace corvane::shell {

struct BridgeRequest {
    enum class Kind { invoke, shell };
    Kind kind = Kind::invoke;
    std::string name;
    std::string args;  // JSON text of the argument object
    friend bool operator==(const BridgeRequest&, const BridgeRequest&) = default;
};

// The request, or the failure string for a request the page's bridge could not have sent.
std::expected<BridgeRequest, std::string> parse_bridge_request(std::string_view text);

// The reply text for a command's or a shell operation's answer.
std::string bridge_reply(const desktop::CommandResult& result);

}  // namespace corvane::shell

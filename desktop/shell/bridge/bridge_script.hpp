// The script injected at the start of every document: it defines the page's bridge object.
#pragma once

#include <string>
#include <string_view>

namespace corvane::shell {

// The name of the script-message handler the bridge object posts to.
inline constexpr std::string_view kBridgeHandlerName = "corvane";

// The bridge object's script. With `automation` (the automation build only) the window also gets
// a "corvane-channel-batch" event after each channel batch, with the channel id and the batch's
// text, for the end-to-end probe; the shipped program's script has no such event.
std::string bridge_script(bool automation);

}  // namespace corvane::shell

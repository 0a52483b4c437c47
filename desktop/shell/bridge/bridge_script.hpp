// The script injected at the start of every document: it defines the page's bridge object.
#pragma once

#include <string_view>

namespace corvane::shell {

// The name of the script-message handler the bridge object posts to.
inline constexpr std::string_view kBridgeHandlerName = "corvane";

std::string_view bridge_script();

}  // namespace corvane::shell

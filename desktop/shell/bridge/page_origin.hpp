// Whether a document belongs to the embedded page's own origin. The bridge answers such
// documents alone: a document of another origin (another host of the page's scheme, or any
// other scheme) gets no command, dialog or settings store.
#pragma once

#include <string_view>

namespace corvane::shell {

// True when `uri` is `origin` ("corvane://app") itself or an address under it. WebKit hands
// addresses over normalised, so anything else (another host or port, a user part, other
// letter case) counts as another origin.
bool within_origin(std::string_view uri, std::string_view origin);

}  // namespace corvane::shell

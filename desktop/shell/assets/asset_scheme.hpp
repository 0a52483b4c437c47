// Serves the embedded page under its own URI scheme: corvane://app/index.html.
#pragma once

#include <webkit/webkit.h>

#include "desktop/shell/assets/assets.hpp"

namespace corvane::shell {

inline constexpr const char* kPageScheme = "corvane";
inline constexpr const char* kPageOrigin = "corvane://app";

// Answers every request of the scheme from `assets`, which must outlive the context.
void register_asset_scheme(WebKitWebContext* context, AssetTable assets);

}  // namespace corvane::shell

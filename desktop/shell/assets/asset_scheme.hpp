// Serves the embedded page under its own URI scheme: corvane://app/index.html.
#pragma once

#include <webkit/webkit.h>

#include "desktop/shell/assets/assets.hpp"

namespace corvane::shell {

inline constexpr const char* kPageScheme = "corvane";
inline constexpr const char* kPageOrigin = "corvane://app";

// The Content-Security-Policy every answer of the scheme carries. The page loads scripts, styles,
// fonts and frames from its own origin alone and sends requests nowhere else; images may also be
// data: addresses and style sheets inline, as the table's row icons are drawn into both when the
// page starts.
inline constexpr const char* kPagePolicy =
    "default-src 'self'; connect-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
    "object-src 'none'; base-uri 'none'";

// Answers every request of the scheme from `assets`, which must outlive the context.
void register_asset_scheme(WebKitWebContext* context, AssetTable assets);

}  // namespace corvane::shell

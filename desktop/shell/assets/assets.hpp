// The page's files compiled into the executable, each stored Brotli-compressed under its request
// path ("/index.html", "/assets/index-3f2a.js"). The table is generated when the page is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvane::shell {

struct Asset {
    std::string_view path;       // request path, always beginning with "/"
    std::string_view mime_type;  // content type it is served with
    std::span<const std::uint8_t> compressed;
    std::size_t size;  // size once decompressed
};

using AssetTable = std::span<const Asset>;

// The asset under exactly this request path, or null.
const Asset* find_asset(AssetTable table, std::string_view path);

// What the page's URI scheme answers for one request path.
struct AssetReply {
    int status = 200;  // 200, 404, or 500 when a stored asset cannot be decompressed
    std::string mime_type;
    std::string body;
};

// Serves `path` from the table only: "/" names the entry document, a query or fragment is
// ignored, and anything the table does not hold is a 404. The file system is never consulted.
AssetReply serve_asset(AssetTable table, std::string_view path);

}  // namespace corvane::shell

/*
 * Turns a request path into a complete reply: the path is normalised, looked up in the table and
 * its asset decompressed, with failures reported as plain text.
 */
#include "desktop/shell/assets/assets.hpp"

#include "desktop/shell/assets/brotli.hpp"

namespace corvane::shell {
namespace {

constexpr std::string_view kEntryDocument = "/index.html";

// "/index.html?reload=1#top" is cut at index 11 to "/index.html"; "?x" becomes empty and so names
// the entry document.
std::string_view request_path(std::string_view path) {
    path = path.substr(0, path.find_first_of("?#"));
    if (path.empty() || path == "/") {
        return kEntryDocument;
    }
    return path;
}

AssetReply plain_reply(int status, std::string body) {
    return AssetReply{status, "text/plain; charset=utf-8", std::move(body)};
}

}  // namespace

// The comparison is exact and case-sensitive. The pointer refers to the table's underlying
// storage, not to the span passed by value.
const Asset* find_asset(AssetTable table, std::string_view path) {
    for (const auto& asset : table) {
        if (asset.path == path) {
            return &asset;
        }
    }
    return nullptr;
}

AssetReply serve_asset(AssetTable table, std::string_view path) {
    auto wanted = request_path(path);
    const auto* asset = find_asset(table, wanted);
    if (asset == nullptr) {
        return plain_reply(404, "Not found: " + std::string(wanted));
    }
    auto body = brotli_decompress(asset->compressed, asset->size);
    if (!body) {
        return plain_reply(500, std::string(wanted) + ": " + body.error());
    }
    return AssetReply{200, std::string(asset->mime_type), std::move(*body)};
}

}  // namespace corvane::shell

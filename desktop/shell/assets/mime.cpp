/*
 * Maps a path to a content type by looking up its lower-cased extension in a fixed table; a path
 * without a match gets the generic binary type.
 */
#include "desktop/shell/assets/mime.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace corvane::shell {
namespace {

// Keys are lower case and without the dot, as lower_extension yields them. Callers get views of
// these literals, so a result stays valid for the whole run.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes{{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"txt", "text/plain; charset=utf-8"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"wasm", "application/wasm"},
}};

// Only the last path segment counts: "/v1.2/readme" has no extension, "/a.min.JS" gives "js".
// Without a slash, npos + 1 wraps to 0 and the whole path is the name.
std::string lower_extension(std::string_view path) {
    auto name = path.substr(path.find_last_of('/') + 1);
    auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    std::string ext(name.substr(dot + 1));
    std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

}  // namespace

std::string_view mime_type_for(std::string_view path) {
    auto ext = lower_extension(path);
    for (const auto& [known, type] : kTypes) {
        if (known == ext) {
            return type;
        }
    }
    return "application/octet-stream";
}

}  // namespace corvane::shell

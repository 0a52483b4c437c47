// The content type a page asset is served with, chosen by its file extension.
#pragma once

#include <string_view>

namespace corvane::shell {

// "text/html; charset=utf-8" for "/index.html", "application/octet-stream" for an unknown kind.
std::string_view mime_type_for(std::string_view path);

}  // namespace corvane::shell

/*
 * Decides by text prefix and the character after it, without parsing the address.
 */
#include "desktop/shell/bridge/page_origin.hpp"

namespace corvane::shell {

bool within_origin(std::string_view uri, std::string_view origin) {
    if (origin.empty() || !uri.starts_with(origin)) {
        return false;
    }
    const std::string_view rest = uri.substr(origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace corvane::shell

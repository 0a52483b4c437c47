/*
 * Appends the ending unless the last path component already carries it after at least one other
 * character.
 */
#include "desktop/shell/dialogs/json_file_name.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace corvane::shell {

std::string with_json_extension(std::string path) {
    constexpr std::string_view ending = ".json";
    const std::size_t name_start = path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
    const std::string_view name = std::string_view(path).substr(name_start);
    // With the strict comparison, a name that is only ".json" counts as lacking the ending and
    // becomes ".json.json".
    const bool has_ending =
        name.size() > ending.size() &&
        std::ranges::equal(name.substr(name.size() - ending.size()), ending,
                           [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    if (!has_ending) path += ending;
    return path;
}

}  // namespace corvane::shell

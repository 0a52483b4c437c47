/*
 * Turns a dialog's result into JSON for the page: no path gives null, valid UTF-8 gives a quoted
 * string, and other bytes give an error text with the path made displayable.
 */
#include "desktop/shell/bridge/chosen_path.hpp"

#include <glib.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "backend/glib/glib_handles.hpp"

namespace corvane::shell {
namespace {

std::string json_string(const std::string& text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return {buffer.GetString(), buffer.GetSize()};
}

}  // namespace

std::expected<std::string, std::string> chosen_path_json(const std::optional<std::string>& path) {
    if (!path) {
        return "null";
    }
    // With an explicit length, an embedded NUL counts as invalid too. An empty path passes and
    // becomes an empty JSON string.
    if (g_utf8_validate_len(path->data(), path->size(), nullptr)) {
        return json_string(*path);
    }
    // Shown with each byte that is not text as U+FFFD.
    g_chars shown(g_utf8_make_valid(path->data(), static_cast<gssize>(path->size())));
    return std::unexpected("the chosen path \"" + std::string(shown.get()) +
                           "\" cannot be used: its name holds bytes that are not UTF-8 text (shown as \xEF\xBF\xBD)");
}

}  // namespace corvane::shell

/*
 * Holds one settings file in memory as a JSON object and moves it between disk and the page's get
 * and set calls. Two flags steer it: loaded_ says that values_ stands for the file's content, and
 * dirty_ that it holds changes the file lacks. Getting, setting and saving first make sure the
 * file was read, so a caller may skip load(). Any failed read clears loaded_, which makes the next
 * operation read the file again and pick up a repair.
 */
#include "desktop/shell/settings/settings_store.hpp"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <glib.h>
#include <glib/gstdio.h>

#include "backend/glib/glib_handles.hpp"
#include "desktop/shell/json/bounded_json.hpp"

namespace corvane::shell {
namespace {

std::string json_text(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return {buffer.GetString(), buffer.GetSize()};
}

// Borrows the key's characters without copying them, so the result suits a lookup but must not be
// stored in values_.
rapidjson::Value key_value(std::string_view key) {
    return rapidjson::Value(rapidjson::StringRef(key.data(), static_cast<rapidjson::SizeType>(key.size())));
}

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path file) : file_(std::move(file)) { values_.SetObject(); }

std::string SettingsStore::file_name() const { return file_.filename().string(); }

std::expected<void, std::string> SettingsStore::read_file() {
    g_chars contents;
    gsize size = 0;
    g_error_ptr error;
    if (!g_file_get_contents(file_.c_str(), contents.out(), &size, error.out())) {
        // Only a missing file counts as an empty store. Another failure, such as denied
        // permission, must stay an error, or a later save could replace settings that were not
        // read.
        if (g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
            values_.SetObject();
            loaded_ = true;
            dirty_ = false;
            return {};
        }
        loaded_ = false;
        return std::unexpected("cannot read the settings file " + file_.string() + ": " + error_text(error));
    }
    // Parsed into a separate document, so values_ changes only after the whole text has proved to
    // be an object.
    rapidjson::Document parsed;
    auto read = parse_bounded_json(parsed, std::string_view(contents.get(), size));
    if (!read || !parsed.IsObject()) {
        loaded_ = false;
        auto reason = !read ? read.error() : std::string("it holds no JSON object");
        return std::unexpected("the settings file " + file_.string() + " is damaged (" + reason +
                               "); it was left unchanged");
    }
    values_.Swap(parsed);
    loaded_ = true;
    dirty_ = false;
    return {};
}

std::expected<void, std::string> SettingsStore::load() {
    if (loaded_ && dirty_) {
        return {};
    }
    return read_file();
}

std::expected<void, std::string> SettingsStore::ensure_loaded() {
    if (loaded_) {
        return {};
    }
    return read_file();
}

// Reading first is what protects a damaged file: without it, a save on a fresh store would write
// an empty object over it.
std::expected<void, std::string> SettingsStore::save() {
    if (auto ok = ensure_loaded(); !ok) {
        return ok;
    }
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 2);
    values_.Accept(writer);
    std::string text(buffer.GetString(), buffer.GetSize());
    text += '\n';
    auto directory = file_.parent_path();
    if (g_mkdir_with_parents(directory.c_str(), 0700) != 0) {
        return std::unexpected("cannot create the settings folder " + directory.string() + ": " +
                               g_strerror(errno));
    }
    g_error_ptr error;
    if (!g_file_set_contents(file_.c_str(), text.data(), static_cast<gssize>(text.size()), error.out())) {
        return std::unexpected("cannot write the settings file " + file_.string() + ": " + error_text(error));
    }
    // Cleared only after the write succeeded. After a failed save the changes still count as
    // unsaved, so load() keeps them.
    dirty_ = false;
    return {};
}

std::expected<std::string, std::string> SettingsStore::get(std::string_view key) {
    if (auto ok = ensure_loaded(); !ok) {
        return std::unexpected(ok.error());
    }
    auto it = values_.FindMember(key_value(key));
    return it == values_.MemberEnd() ? std::string("null") : json_text(it->value);
}

std::expected<void, std::string> SettingsStore::set(std::string_view key, const rapidjson::Value& value) {
    if (auto ok = ensure_loaded(); !ok) {
        return ok;
    }
    // Copying and writing a value recurse once per level, and the file must read back within
    // the limit with the store's object around the value: a deeper value is refused.
    constexpr std::size_t levels = kMaxJsonDepth - 1;
    // With a limit of 127 here, 127 nested arrays plus the store's object make 128 levels in the
    // file. The check comes before the copy, which recurses.
    if (!json::nests_within(value, levels)) {
        return std::unexpected("the value of " + std::string(key) + " nests deeper than " +
                               std::to_string(levels) + " levels");
    }
    auto& allocator = values_.GetAllocator();
    // The value belongs to the caller's document, so it is copied into memory owned by this store.
    rapidjson::Value copy(value, allocator);
    auto it = values_.FindMember(key_value(key));
    if (it != values_.MemberEnd()) {
        it->value = std::move(copy);
    } else {
        // The name is copied as well, since the member outlives the caller's key.
        rapidjson::Value name(key.data(), static_cast<rapidjson::SizeType>(key.size()), allocator);
        values_.AddMember(name, copy, allocator);
    }
    dirty_ = true;
    return {};
}

std::filesystem::path settings_directory(std::string_view identifier) {
    return std::filesystem::path(g_get_user_config_dir()) / std::string(identifier);
}

}  // namespace corvane::shell

// The page's settings store: small key-value files, each one JSON object whose members are the
// store's keys, kept in the application's folder of the user's configuration directory.
//
// A store is read from its file when it is opened (load) and written back only when it is
// saved, atomically (a temporary file renamed over the old one). A file that holds no JSON
// object is never replaced behind the page's back: every operation on that store answers an
// error until the file is fixed.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

namespace corvane::shell {

class SettingsStore {
public:
    explicit SettingsStore(std::filesystem::path file);

    // Reads the file unless the store holds changes not saved yet (they are newer than the
    // file). A missing file is an empty store.
    std::expected<void, std::string> load();
    std::expected<void, std::string> save();

    // A key's value as JSON text, "null" when the store has no such key.
    std::expected<std::string, std::string> get(std::string_view key);
    // A new key goes after the others; a key set again keeps its place. A value nested deeper
    // than the file could be read back with (kMaxJsonDepth, the store's object counted) is refused.
    std::expected<void, std::string> set(std::string_view key, const rapidjson::Value& value);

private:
    std::expected<void, std::string> ensure_loaded();
    std::expected<void, std::string> read_file();
    std::string file_name() const;

    std::filesystem::path file_;
    rapidjson::Document values_;
    bool loaded_ = false;
    bool dirty_ = false;
};

// The stores of one application, by file name; one operation of the page at a time.
class SettingsStores {
public:
    explicit SettingsStores(std::filesystem::path directory);

    // Runs a store operation ("store_get", …) with its JSON argument object and answers JSON
    // text, or the error text the page's call is rejected with.
    std::expected<std::string, std::string> run(std::string_view operation, std::string_view args_json);

private:
    std::expected<SettingsStore*, std::string> store_for(const rapidjson::Value& args);

    std::filesystem::path directory_;
    std::map<std::string, SettingsStore, std::less<>> stores_;
};

// "$XDG_CONFIG_HOME/<identifier>", from GLib's idea of the user's configuration directory.
std::filesystem::path settings_directory(std::string_view identifier);

}  // namespace corvane::shell

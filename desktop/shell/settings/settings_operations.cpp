// The page's store operations, read from their JSON argument objects.
#include <rapidjson/document.h>

#include "desktop/shell/json/bounded_json.hpp"
#include "desktop/shell/settings/settings_store.hpp"

namespace corvane::shell {
namespace {

using Result = std::expected<std::string, std::string>;

// The returned view points into args, so it is good only while that document lives. Its length
// comes from the parsed value, so a NUL inside the string survives to be caught by the file name
// check.
std::expected<std::string_view, std::string> string_arg(const rapidjson::Value& args, const char* key,
                                                        std::string_view operation) {
    auto it = args.FindMember(key);
    if (it == args.MemberEnd() || !it->value.IsString()) {
        return std::unexpected(std::string(operation) + " needs a string \"" + key + "\"");
    }
    return std::string_view(it->value.GetString(), it->value.GetStringLength());
}

// Keeps a store's file directly inside the directory by refusing both separators and the two dot
// names. A NUL is refused because a C string call would end the name there: "a\0b" would open "a".
bool is_plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Success carries no value, so the page gets the JSON text null.
Result done(std::expected<void, std::string> outcome) {
    if (!outcome) {
        return std::unexpected(outcome.error());
    }
    return "null";
}

// Called for store_get and store_set only, so whatever is not a get is handled as a set. The key
// is checked first for both.
Result keyed_operation(SettingsStore& store, std::string_view operation, const rapidjson::Value& args) {
    auto key = string_arg(args, "key", operation);
    if (!key) {
        return std::unexpected(key.error());
    }
    if (operation == "store_get") {
        return store.get(*key);
    }
    auto value = args.FindMember("value");
    if (value == args.MemberEnd()) {
        return std::unexpected("store_set needs a \"value\"");
    }
    return done(store.set(*key, value->value));
}

// The page opens its store, reads and changes keys, and saves: nothing else is served.
Result store_operation(SettingsStore& store, std::string_view operation, const rapidjson::Value& args) {
    if (operation == "store_load") return done(store.load());
    if (operation == "store_save") return done(store.save());
    if (operation == "store_get" || operation == "store_set") {
        return keyed_operation(store, operation, args);
    }
    return std::unexpected("unknown store operation " + std::string(operation));
}

}  // namespace

SettingsStores::SettingsStores(std::filesystem::path directory) : directory_(std::move(directory)) {}

std::expected<SettingsStore*, std::string> SettingsStores::store_for(const rapidjson::Value& args) {
    auto path = string_arg(args, "path", "a store operation");
    if (!path) {
        return std::unexpected(path.error());
    }
    if (!is_plain_file_name(*path)) {
        return std::unexpected("store path " + std::string(*path) + " is not a plain file name");
    }
    auto it = stores_.find(*path);
    if (it == stores_.end()) {
        // Adding a store reads nothing from disk; its first operation does.
        it = stores_.emplace(std::string(*path), SettingsStore(directory_ / std::string(*path))).first;
    }
    // A std::map does not move its elements, so the pointer stays good when other stores are added
    // later.
    return &it->second;
}

// Checks run in the order arguments, path, operation name, so an unknown operation with a bad path
// is answered with the path's error. The key and value handed on point into args, which lives
// until the answer is built.
Result SettingsStores::run(std::string_view operation, std::string_view args_json) {
    rapidjson::Document args;
    if (!parse_bounded_json(args, args_json) || !args.IsObject()) {
        return std::unexpected(std::string(operation) + " needs an argument object");
    }
    auto store = store_for(args);
    if (!store) {
        return std::unexpected(store.error());
    }
    return store_operation(**store, operation, args);
}

}  // namespace corvane::shell

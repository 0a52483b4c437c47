#include "desktop/shell/bridge/shell_operations.hpp"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "desktop/shell/bridge/permissions.hpp"
#include "desktop/shell/dialogs/folder_picker.hpp"
#include "desktop/shell/dialogs/scan_file_dialogs.hpp"
#include "backend/glib/glib_handles.hpp"

namespace corvane::shell {
namespace {

using desktop::CommandResult;

CommandResult failure(std::string text) { return {CommandResult::Kind::fail, std::move(text)}; }

// A chosen path as a JSON string (a name that is not UTF-8 made valid), or null when the user
// cancelled.
std::string path_json(const std::optional<std::string>& path) {
    if (!path) {
        return "null";
    }
    g_chars text(g_utf8_make_valid(path->c_str(), static_cast<gssize>(path->size())));
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(text.get());
    return {buffer.GetString(), buffer.GetSize()};
}

bool flag(const rapidjson::Value& args, const char* key, bool fallback) {
    auto it = args.FindMember(key);
    return it != args.MemberEnd() && it->value.IsBool() ? it->value.GetBool() : fallback;
}

}  // namespace

ShellOperations::ShellOperations(std::span<const std::string_view> granted, Facilities facilities,
                                 std::filesystem::path settings_directory)
    : granted_(granted), facilities_(facilities) {
    if (facilities_.settings_store) {
        stores_.emplace(std::move(settings_directory));
    }
}

void ShellOperations::run(std::string_view operation, std::string_view args_json, Done done) {
    if (auto allowed = check_operation(granted_, operation); !allowed) {
        done(failure(allowed.error()));
        return;
    }
    if (operation == "pick_folder") {
        pick_folder(args_json, std::move(done));
        return;
    }
    if (operation == "pick_scan_file") {
        pick_scan_file(std::move(done));
        return;
    }
    if (operation == "pick_export_file") {
        pick_export_file(args_json, std::move(done));
        return;
    }
    if (!stores_) {
        done(failure("the settings store is not available"));
        return;
    }
    auto answer = stores_->run(operation, args_json);
    done(answer ? CommandResult{CommandResult::Kind::ok, std::move(*answer)} : failure(answer.error()));
}

void ShellOperations::pick_folder(std::string_view args_json, Done done) {
    if (!facilities_.folder_picker) {
        done(failure("the folder picker is not available"));
        return;
    }
    rapidjson::Document args;
    args.Parse(args_json.data(), args_json.size());
    if (args.HasParseError() || !args.IsObject()) {
        done(failure("pick_folder needs an argument object"));
        return;
    }
    // The picker answers one path: a call that asks for several is refused before it opens.
    if (flag(args, "multiple", false)) {
        done(failure("pick_folder picks one path: \"multiple\" must be false"));
        return;
    }
    bool directory = flag(args, "directory", true);
    pick_path(parent_, directory, [done = std::move(done)](std::optional<std::string> path) {
        done({CommandResult::Kind::ok, path_json(path)});
    });
}

void ShellOperations::pick_scan_file(Done done) {
    if (!facilities_.folder_picker) {
        done(failure("the file dialogs are not available"));
        return;
    }
    shell::pick_scan_file(parent_, [done = std::move(done)](std::optional<std::string> path) {
        done({CommandResult::Kind::ok, path_json(path)});
    });
}

void ShellOperations::pick_export_file(std::string_view args_json, Done done) {
    if (!facilities_.folder_picker) {
        done(failure("the file dialogs are not available"));
        return;
    }
    rapidjson::Document args;
    args.Parse(args_json.data(), args_json.size());
    if (args.HasParseError() || !args.IsObject()) {
        done(failure("pick_export_file needs an argument object"));
        return;
    }
    const auto name = args.FindMember("name");
    const std::string suggested =
        name != args.MemberEnd() && name->value.IsString() && name->value.GetStringLength() > 0 ? name->value.GetString() : "scan.json";
    shell::pick_export_file(parent_, suggested, [done = std::move(done)](std::optional<std::string> path) {
        done({CommandResult::Kind::ok, path_json(path)});
    });
}

}  // namespace corvane::shell

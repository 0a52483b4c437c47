/*
 * Takes one operation from its name and JSON arguments to an answer through `done`. The grant
 * check comes first, then the dialogs are matched by name, and whatever is left goes to the
 * settings stores. Refusals and store calls answer before run returns, while a dialog call passes
 * `done` on inside a callback that the dialog answers. The facilities decide what is available:
 * folder_picker gates all three dialogs, and the stores exist only when settings_store is set.
 */
#include "desktop/shell/bridge/shell_operations.hpp"

#include <rapidjson/document.h>

#include "desktop/shell/bridge/chosen_path.hpp"
#include "desktop/shell/bridge/permissions.hpp"
#include "desktop/shell/dialogs/folder_picker.hpp"
#include "desktop/shell/dialogs/scan_file_dialogs.hpp"
#include "desktop/shell/json/bounded_json.hpp"

namespace corvane::shell {
namespace {

using desktop::CommandResult;

CommandResult failure(std::string text) { return {CommandResult::Kind::fail, std::move(text)}; }

// A dialog's answer handed to the page: the chosen path, or the refusal of one it could not use.
PathDone answering(ShellOperations::Done done) {
    // The callback owns `done`, so it does not depend on the call that opened the dialog still
    // being active.
    return [done = std::move(done)](const std::optional<std::string>& path) {
        auto json = chosen_path_json(path);
        done(json ? CommandResult{CommandResult::Kind::ok, std::move(*json)} : failure(json.error()));
    };
}

// A missing key and a value that is not a boolean both give `fallback`, so {"multiple":1} counts
// as false when the fallback is false. `args` must be an object, which callers check first,
// because FindMember requires one.
bool flag(const rapidjson::Value& args, const char* key, bool fallback) {
    auto it = args.FindMember(key);
    return it != args.MemberEnd() && it->value.IsBool() ? it->value.GetBool() : fallback;
}

}  // namespace

ShellOperations::ShellOperations(std::span<const std::string_view> granted, Facilities facilities,
                                 std::filesystem::path settings_directory)
    : granted_(granted), facilities_(facilities) {
    // Without this facility no store is built, and run answers the remaining operations with a
    // refusal.
    if (facilities_.settings_store) {
        stores_.emplace(std::move(settings_directory));
    }
}

void ShellOperations::run(std::string_view operation, std::string_view args_json, Done done) {
    // Checked before any name is compared, so an operation known below but not granted is refused
    // too.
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
    if (!parse_bounded_json(args, args_json) || !args.IsObject()) {
        done(failure("pick_folder needs an argument object"));
        return;
    }
    // The picker answers one path: a call that asks for several is refused before it opens.
    if (flag(args, "multiple", false)) {
        done(failure("pick_folder picks one path: \"multiple\" must be false"));
        return;
    }
    // A call without the key, such as {}, passes true; only a literal false changes that.
    bool directory = flag(args, "directory", true);
    pick_path(parent_, directory, answering(std::move(done)));
}

void ShellOperations::pick_scan_file(Done done) {
    if (!facilities_.folder_picker) {
        done(failure("the file dialogs are not available"));
        return;
    }
    // The qualifier is needed: inside the class the bare name finds this method, not the free
    // function that opens the dialog.
    shell::pick_scan_file(parent_, answering(std::move(done)));
}

void ShellOperations::pick_export_file(std::string_view args_json, Done done) {
    if (!facilities_.folder_picker) {
        done(failure("the file dialogs are not available"));
        return;
    }
    rapidjson::Document args;
    if (!parse_bounded_json(args, args_json) || !args.IsObject()) {
        done(failure("pick_export_file needs an argument object"));
        return;
    }
    // A name that is missing, empty or not a string falls back to scan.json instead of failing the
    // call.
    const auto name = args.FindMember("name");
    const std::string suggested =
        name != args.MemberEnd() && name->value.IsString() && name->value.GetStringLength() > 0 ? name->value.GetString() : "scan.json";
    shell::pick_export_file(parent_, suggested, answering(std::move(done)));
}

}  // namespace corvane::shell

// The shell's own operations the page may call: the folder picker (one path), the scan file
// dialogs, and the settings store's load, get, set and save.
// Run on the main thread; a refused or unknown operation fails with a plain string.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include <gtk/gtk.h>

#include "backend/commands/dispatcher.hpp"
#include "desktop/shell/settings/settings_store.hpp"

namespace corvane::shell {

// The facilities registered when the application was assembled.
struct Facilities {
    bool folder_picker = false;
    bool opener = false;
    bool intercept_links = false;
    bool settings_store = false;
};

class ShellOperations {
public:
    using Done = std::function<void(desktop::CommandResult)>;

    ShellOperations(std::span<const std::string_view> granted, Facilities facilities,
                    std::filesystem::path settings_directory);

    void set_parent(GtkWindow* parent) { parent_ = parent; }
    void run(std::string_view operation, std::string_view args_json, Done done);

private:
    void pick_folder(std::string_view args_json, Done done);
    void pick_scan_file(Done done);
    void pick_export_file(std::string_view args_json, Done done);

    std::span<const std::string_view> granted_;
    Facilities facilities_;
    std::optional<SettingsStores> stores_;
    GtkWindow* parent_ = nullptr;
};

}  // namespace corvane::shell

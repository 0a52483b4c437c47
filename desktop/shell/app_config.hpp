// What the shell is run with: the application's identity, its one window, the page's assets,
// the shell operations the page is granted, and whether it runs as the test-only automation
// build. Fixed when the executable is built.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "backend/commands/dispatcher.hpp"
#include "desktop/shell/assets/assets.hpp"

namespace corvane::shell {

struct WindowConfig {
    std::string label;
    std::string title;
    std::string entry_document;  // request path of the page, e.g. "index.html"
    int width = 0, height = 0;
    int min_width = 0, min_height = 0;
    bool resizable = true;
    bool decorated = true;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;  // reverse-domain, also the settings folder's name
    WindowConfig window;
    AssetTable assets;
    std::span<const std::string_view> granted_operations;
    // The automation build (`corvane-automation`): WebDriver may drive the window's view, and the
    // bridge announces every channel batch to the window for the end-to-end probe. The shipped
    // program does neither.
    bool automation = false;
};

// Runs one of the backend's commands to completion on the calling thread.
using CommandHandler = std::function<desktop::CommandResult(std::string_view command, std::string_view args_json,
                                                            const desktop::ChannelResolver& channels)>;

}  // namespace corvane::shell

// Assembles the shell from its facilities and runs it: one window showing the embedded page,
// until the window is closed.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "desktop/shell/app_config.hpp"
#include "desktop/shell/bridge/shell_operations.hpp"

namespace corvane::shell {

class ShellBuilder {
public:
    ShellBuilder& folder_picker();
    // The opener; with `intercept_links` it takes the page's outgoing links (http, https,
    // mailto, tel) to the system's handler.
    ShellBuilder& opener(bool intercept_links);
    ShellBuilder& settings_store();
    // State the commands use, kept alive for as long as the shell runs.
    ShellBuilder& manage(std::shared_ptr<void> state);
    ShellBuilder& commands(CommandHandler handler);

    // Creates the window, loads the page and runs the event loop until the window is closed;
    // `config.automation` lets WebDriver drive the window. Answers the exit status, or why the
    // window or its web view could not be created.
    std::expected<int, std::string> run(const AppConfig& config);

private:
    Facilities facilities_;
    std::vector<std::shared_ptr<void>> managed_;
    CommandHandler commands_;
};

}  // namespace corvane::shell

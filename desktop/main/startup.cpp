#include "desktop/main/startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "backend/actions/platform.hpp"
#include "desktop/main/allocator.hpp"
#include "backend/commands/dispatcher.hpp"
#include "desktop/main/app_context.hpp"
#include "backend/registry/app_state.hpp"
#include "backend/saved_scans/saved_scan_commands.hpp"
#include "desktop/shell/application.hpp"

namespace corvane::app {
namespace {

constexpr int kStartupFailure = 101;

// Scan workers may still be walking when the window closes: the process ends without running
// destructors under their feet. Nothing is saved at exit: a scan being saved then leaves only a
// temporary file, never a damaged saved scan.
[[noreturn]] void end_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

}  // namespace

void start(Mode mode) {
    tune_allocator();
    shell::ShellBuilder builder;
    builder.folder_picker();
    builder.opener(true);
    builder.settings_store();

    auto state = std::make_shared<desktop::AppState>();
    desktop::save_scans_in_cache_folder(*state);
    builder.manage(state);
    auto dispatcher = std::make_shared<const desktop::Dispatcher>(state, desktop::make_platform());
    builder.commands([dispatcher](std::string_view command, std::string_view args, const desktop::ChannelResolver& channels) {
        return dispatcher->dispatch(command, args, channels);
    });

    auto config = assemble_on_own_thread();
    if (!config) {
        std::fprintf(stderr, "corvane: the generated application context failed during creation: %s\n",
                     config.error().c_str());
        end_process(kStartupFailure);
    }
    // The one difference between the two executables: the automation build opens the window to
    // WebDriver and lets the bridge announce its channel batches to the end-to-end probe.
    config->automation = mode == Mode::automation;
    auto status = builder.run(*config);
    if (!status) {
        std::fprintf(stderr, "corvane: running the application failed: %s\n", status.error().c_str());
        end_process(kStartupFailure);
    }
    end_process(*status);
}

}  // namespace corvane::app

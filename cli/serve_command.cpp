// `corvane-cli serve`: reads requests from standard input until it ends, answers on standard
// output. Scans started here keep running in the background and stream their events between the
// answers; when the input ends the program ends with them.
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

#include "cli/process.hpp"
#include "cli/serve_loop.hpp"
#include "cli/subcommands.hpp"
#include "backend/actions/platform.hpp"
#include "backend/registry/app_state.hpp"
#include "backend/saved_scans/saved_scan_commands.hpp"

namespace corvane::cli {

int run_serve(Arguments arguments) {
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << "usage: corvane-cli serve\n"
                     "Reads one JSON request per line from standard input and answers each on standard output.\n";
        return exit_ok;
    }
    if (!arguments.empty()) {
        std::cerr << "corvane-cli serve: takes no arguments; it reads one JSON request per line\n";
        return exit_usage;
    }
    ignore_closed_output();
    auto state = std::make_shared<desktop::AppState>();
    desktop::save_scans_in_cache_folder(*state);
    const desktop::Dispatcher dispatcher(state, desktop::make_platform());
    const auto out = std::make_shared<FdLineWriter>(STDOUT_FILENO);
    serve_lines(
        dispatcher,
        []() -> std::optional<std::string> {
            std::string line;
            if (!std::getline(std::cin, line)) return std::nullopt;
            return line;
        },
        out);
    return exit_ok;
}

}  // namespace corvane::cli

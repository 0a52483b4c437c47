// `corvane-cli serve`: reads requests from standard input until it ends, answers on standard
// output. Scans started here keep running in the background and stream their events between the
// answers; when the input ends the program ends with them.
#include <charconv>
#include <chrono>
#include <iostream>
#include <optional>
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

namespace {

// `--snapshot-every MS`: how many milliseconds apart a running walk publishes the snapshots the
// queries answer from (the first too); 0 publishes one between every two folders.
std::optional<std::chrono::milliseconds> snapshot_interval(Arguments arguments) {
    if (arguments.size() != 2 || arguments[0] != "--snapshot-every") return std::nullopt;
    unsigned milliseconds = 0;
    const std::string_view text = arguments[1];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return std::chrono::milliseconds(milliseconds);
}

}  // namespace

int run_serve(Arguments arguments) {
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << "usage: corvane-cli serve [--snapshot-every MS]\n"
                     "Reads one JSON request per line from standard input and answers each on standard output.\n"
                     "While a scan runs, its queries answer from a snapshot of the tree walked so far, published\n"
                     "every second (--snapshot-every: every MS milliseconds; 0: between every two folders).\n";
        return exit_ok;
    }
    const auto interval = snapshot_interval(arguments);
    if (!arguments.empty() && !interval) {
        std::cerr << "corvane-cli serve: takes only --snapshot-every MS; it reads one JSON request per line\n";
        return exit_usage;
    }
    ignore_closed_output();
    auto state = std::make_shared<desktop::AppState>();
    if (interval) state->walk.snapshots.first = state->walk.snapshots.every = *interval;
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

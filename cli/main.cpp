// corvane-cli: the engine on the command line, for servers, scripts and benchmarks.
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/process.hpp"
#include "cli/subcommands.hpp"

namespace corvane::cli {
namespace {

// Adding a subcommand: declare its run function in subcommands.hpp and add a row here.
constexpr std::array subcommands = {
    Subcommand{"scan", "walk a folder and report where its space goes", run_scan},
    Subcommand{"serve", "answer the application's commands, one JSON line in and out", run_serve},
    Subcommand{"diff", "show what changed between two scans of a folder", run_diff},
};

// The caller picks the stream: standard output when help was asked for, standard error after a
// mistake, so a script reading the output never gets the usage text as data.
void print_overview(std::FILE* out) {
    std::fputs("usage: corvane-cli <command> [options]\n       corvane-cli --help | --version\n\ncommands:\n", out);
    for (const auto& command : subcommands)
        std::fprintf(out, "  %-8.*s %.*s\n", static_cast<int>(command.name.size()), command.name.data(),
                     static_cast<int>(command.summary.size()), command.summary.data());
    std::fputs("\n`corvane-cli <command> --help` shows the options of a command.\n", out);
}

// Returns the exit code of the process. The general options count only as the first argument;
// `scan --help` is passed on to the subcommand.
int run(std::vector<std::string_view> arguments) {
    if (arguments.empty()) {
        std::fputs("corvane-cli: missing command\n", stderr);
        print_overview(stderr);
        return exit_usage;
    }
    if (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help") {
        print_overview(stdout);
        return exit_ok;
    }
    if (arguments[0] == "--version") {
        // The two literals are joined at compile time, so CORVANE_VERSION must be defined as a
        // string literal.
        std::puts("corvane-cli " CORVANE_VERSION);
        return exit_ok;
    }
    // Names must match exactly, and the subcommand receives only what follows its name.
    for (const auto& command : subcommands)
        if (command.name == arguments[0]) return command.run(Arguments(arguments).subspan(1));
    // The copy supplies the closing null that %s needs.
    const std::string name(arguments[0]);
    std::fprintf(stderr, "corvane-cli: unknown command `%s`\n", name.c_str());
    print_overview(stderr);
    return exit_usage;
}

}  // namespace
}  // namespace corvane::cli

int main(int argc, char** argv) {
    // These strings own the text that the views in run point to, so they must live until run
    // returns.
    const std::vector<std::string> arguments = corvane::cli::prepare_process(argc, argv);
    return corvane::cli::run(std::vector<std::string_view>(arguments.begin(), arguments.end()));
}

// corvane-cli scan: walks a folder with the engine and reports the five answers the window
// shows after a scan; optionally streams every scan event first.
#include <cstdio>
#include <optional>
#include <string>

#include "cli/event_stream.hpp"
#include "cli/progress_line.hpp"
#include "cli/scan_arguments.hpp"
#include "cli/scan_report.hpp"
#include "cli/stdout_buffer.hpp"
#include "cli/subcommands.hpp"
#include "cli/terminal.hpp"
#include "core/walker.hpp"

namespace corvane::cli {
namespace {

int usage_error(const std::string& reason) {
    std::fprintf(stderr, "corvane-cli scan: %s\n%.*s\n", reason.c_str(), static_cast<int>(scan_usage.size()),
                 scan_usage.data());
    return exit_usage;
}

// The walk's observers: the event lines on standard output, the progress line on a terminal.
struct ScanObservers {
    std::optional<EventStream> events;
    std::optional<ProgressLine> progress;

    void operator()(const ScanEvent& event) {
        if (events) events->write(event);
        if (!progress) return;
        if (const auto* step = std::get_if<event::Progress>(&event))
            progress->update(step->entries_scanned, step->bytes_scanned, step->current_path);
    }
};

int report(const ScanTree& tree, const ScanArguments& arguments) {
    const ScanResults results = collect_results(tree, arguments.top);
    write_stdout(arguments.json ? json_report(results, tree.errors()) : text_report(results, tree.errors(), arguments.top));
    if (auto written = finish_stdout(); !written) {
        std::fprintf(stderr, "corvane-cli scan: failed to write the output: %s\n", written.error().c_str());
        return exit_failed;
    }
    return exit_ok;
}

}  // namespace

int run_scan(Arguments raw_arguments) {
    auto arguments = parse_scan_arguments(raw_arguments);
    if (!arguments) return usage_error(arguments.error());
    if (arguments->help) {
        std::printf("%.*s\n", static_cast<int>(scan_usage.size()), scan_usage.data());
        return exit_ok;
    }
    use_large_stdout_buffer();

    ScanObservers observers;
    if (arguments->events) observers.events.emplace();
    // Event lines on the same terminal would be torn apart by the redrawn line.
    const bool events_on_terminal = arguments->events && is_terminal(stdout);
    if (is_terminal(stderr) && !events_on_terminal) observers.progress.emplace(stderr, terminal_columns(stderr));
    ProgressSink sink;
    if (observers.events || observers.progress) sink = std::ref(observers);

    auto tree = scan(arguments->path, arguments->options, nullptr, sink);
    if (observers.progress) observers.progress->clear();
    if (!tree) {
        // Events already streamed must still reach standard output before the failure is told.
        (void)finish_stdout();
        std::fprintf(stderr, "corvane-cli: %s\n", tree.error().text().c_str());
        return exit_failed;
    }
    return report(*tree, *arguments);
}

}  // namespace corvane::cli

// corvane-cli scan: walks a folder with the engine (or reads a scan file) and reports the five
// answers the window shows after a scan, or the entries found by name; optionally streams every
// scan event first, and writes the scan as a scan file while it is made.
#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/json_line_events.hpp"
#include "cli/progress_line.hpp"
#include "cli/scan_arguments.hpp"
#include "cli/scan_report.hpp"
#include "cli/stdout_buffer.hpp"
#include "cli/subcommands.hpp"
#include "cli/terminal.hpp"
#include "core/scan_files/byte_output.hpp"
#include "core/queries/queries.hpp"
#include "core/records/text.hpp"
#include "core/scan_files/scan_file_reader.hpp"
#include "core/scan_files/scan_file_writer.hpp"
#include "core/walk/walker.hpp"

namespace corvane::cli {
namespace {

int usage_error(const std::string& reason) {
    std::fprintf(stderr, "corvane-cli scan: %s\n%.*s\n", reason.c_str(), static_cast<int>(scan_usage.size()),
                 scan_usage.data());
    return exit_usage;
}

// The walk's observers: the event lines on standard output, the progress line on a terminal.
struct ScanObservers {
    std::optional<JsonLineEvents> events;
    std::optional<ProgressLine> progress;

    void operator()(const ScanEvent& event) {
        if (events) events->write(event);
        if (!progress) return;
        if (const auto* step = std::get_if<event::Progress>(&event))
            progress->update(step->entries_scanned, step->bytes_scanned, step->current_path);
    }
};

// The export's bytes on standard output, through the same large buffer as everything else.
struct StdoutBytes final : ByteSink {
    bool write(std::string_view bytes) override {
        write_stdout(bytes);
        return true;
    }
};

// Where --export writes: nowhere, standard output, or a file that appears once it is complete.
struct ExportTarget {
    StdoutBytes stdout_bytes;
    std::optional<ReplacingFile> file;
    ByteSink* out = nullptr;

    bool to_stdout() const { return out == &stdout_bytes; }
    std::expected<void, std::string> open(const std::optional<std::string>& path) {
        if (!path) return {};
        if (*path == "-") {
            out = &stdout_bytes;
            return {};
        }
        auto created = ReplacingFile::create(*path);
        if (!created) return std::unexpected(created.error());
        file.emplace(std::move(*created));
        out = &*file;
        return {};
    }
    std::expected<void, std::string> close(bool written) {
        if (!file) return {};
        if (!written) return std::unexpected("writing the scan file failed");
        return file->commit();
    }
};

std::expected<ScanTree, std::string> make_tree(const ScanArguments& arguments, const ProgressSink& sink,
                                               ExportTarget& target, bool& written) {
    if (arguments.from_path) {
        auto tree = read_scan_file(std::filesystem::path(*arguments.from_path), nullptr, sink);
        if (!tree) {
            const std::string source = *arguments.from_path == "-" ? "standard input" : *arguments.from_path;
            return std::unexpected(source + ": " + tree.error());
        }
        if (target.out) written = write_scan_file(*tree, *target.out);
        return tree;
    }
    std::optional<ScanFileExport> exporter;
    if (target.out) exporter.emplace(*target.out);
    WalkConfig config;
    config.observer = exporter ? &*exporter : nullptr;
    auto tree = scan(arguments.path, arguments.options, nullptr, sink, config);
    if (!tree) return std::unexpected(tree.error().text());
    if (exporter) written = exporter->finish(*tree);
    return std::move(*tree);
}

std::expected<std::string, std::string> report_text(const ScanTree& tree, const ScanArguments& arguments) {
    if (arguments.find) {
        const auto found = find_by_name(tree, NameMatch(*arguments.find), arguments.top);
        if (!found) return std::unexpected(found.error().text());
        return arguments.json ? json_found(*found) : text_found(*found, *arguments.find, tree.root());
    }
    const auto results = collect_results(tree, arguments.top);
    if (!results) return std::unexpected(results.error());
    return arguments.json ? json_report(*results, tree.errors()) : text_report(*results, tree.errors(), arguments.top);
}

// Why the walk's root itself could not be listed, when it could not: the scan ran on nothing.
std::optional<std::string> root_failure(const ScanTree& tree) {
    if (!(tree.marks(ScanTree::root_id) & node_mark::read_error)) return std::nullopt;
    for (std::size_t index = 0; index < tree.error_count(); ++index) {
        const ErrorSite site = tree.error_site(index);
        if (site.kind == ErrorSite::Kind::node && site.node == ScanTree::root_id) return std::string(site.message);
    }
    return std::nullopt;
}

// The exit status of a scan whose output is written: 1 when its root could not be read, after
// what was found (nothing, and the error) is shown.
int status_of(const ScanTree& tree, const ScanArguments& arguments, int written) {
    if (written != exit_ok || arguments.from_path) return written;
    const auto failure = root_failure(tree);
    if (!failure) return written;
    std::fprintf(stderr, "corvane-cli: cannot read %s: %s\n", lossy_utf8(tree.root()).c_str(), failure->c_str());
    return exit_failed;
}

int report(const ScanTree& tree, const ScanArguments& arguments) {
    const auto text = report_text(tree, arguments);
    if (!text) {
        std::fprintf(stderr, "corvane-cli scan: %s\n", text.error().c_str());
        return exit_failed;
    }
    write_stdout(*text);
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

    ExportTarget target;
    if (auto opened = target.open(arguments->export_path); !opened) {
        std::fprintf(stderr, "corvane-cli: %s\n", opened.error().c_str());
        return exit_failed;
    }
    bool written = true;
    auto tree = make_tree(*arguments, sink, target, written);
    if (observers.progress) observers.progress->clear();
    if (!tree) {
        // Events already streamed must still reach standard output before the failure is told.
        (void)finish_stdout();
        std::fprintf(stderr, "corvane-cli: %s\n", tree.error().c_str());
        return exit_failed;
    }
    if (auto closed = target.close(written); !closed) {
        (void)finish_stdout();
        std::fprintf(stderr, "corvane-cli: %s\n", closed.error().c_str());
        return exit_failed;
    }
    if (target.to_stdout()) {
        if (auto flushed = finish_stdout(); !flushed) {
            std::fprintf(stderr, "corvane-cli scan: failed to write the output: %s\n", flushed.error().c_str());
            return exit_failed;
        }
        return status_of(*tree, *arguments, exit_ok);
    }
    return status_of(*tree, *arguments, report(*tree, *arguments));
}

}  // namespace corvane::cli

// The arguments of `corvane-cli scan`.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/subcommands.hpp"
#include "core/records/records.hpp"

namespace corvane::cli {

inline constexpr std::string_view scan_usage =
    "usage: corvane-cli scan [--no-hidden] [--follow-symlinks] [--one-file-system] [--no-allocated] "
    "[--hard-links once|each] [--exclude PATTERN]... [--exclude-from FILE] [--network-filesystems] "
    "[--events] [--json] [--top N] [--find TEXT] [--export FILE] (PATH | --from FILE)";

inline ScanOptions default_options() {
    ScanOptions options;
    options.count_links_once = true;  // as du counts
    return options;
}

struct ScanArguments {
    // Allocated sizes on, hidden entries included, links not followed, each file counted once.
    ScanOptions options = default_options();
    bool events = false;
    bool json = false;
    std::uint64_t top = 10;
    std::string path;                         // the folder to walk; empty with --from
    std::optional<std::string> export_path;   // --export: write a scan file ("-": standard output)
    std::optional<std::string> from_path;     // --from: read a scan file instead of walking ("-": standard input)
    std::optional<std::string> find;          // --find: print the `top` largest entries matching this text instead
    bool help = false;  // --help: print the usage and do nothing else
};

// The patterns of an exclusion file: one a line, empty lines skipped, a CR before the line's
// end dropped. The error names the file and why it could not be read.
std::expected<std::vector<std::string>, std::string> read_exclusion_file(const std::string& path);

// The error is one line saying what is wrong, without the usage line.
std::expected<ScanArguments, std::string> parse_scan_arguments(Arguments arguments);

}  // namespace corvane::cli

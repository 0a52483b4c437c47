// `corvane-cli diff OLD NEW [--top N] [--json]`: what changed between two trees of one folder,
// each a folder (walked) or a scan file (read, compressed or not).
#include <charconv>
#include <cstdio>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/compare/change_index.hpp"
#include "core/scan_files/compressed_scan_file.hpp"
#include "cli/diff_report.hpp"
#include "cli/scan_arguments.hpp"
#include "cli/stdout_buffer.hpp"
#include "cli/subcommands.hpp"

namespace corvane::cli {
namespace {

// run_diff parses the arguments, loads OLD and then NEW, builds the change index from both and
// writes the report as text or JSON. The helpers print nothing: they return their errors as
// strings, and run_diff alone prints them and picks the exit code. Bad arguments give exit_usage;
// a tree that cannot be loaded or output that cannot be written gives exit_failed.
constexpr std::string_view diff_usage = "usage: corvane-cli diff OLD NEW [--top N] [--json]";

// `sides` holds exactly two entries after a successful parse, unless `help` is set; then it can
// hold any number.
struct DiffArguments {
    std::vector<std::string> sides;  // OLD, then NEW
    std::uint64_t top = 10;
    bool json = false;
    bool help = false;
};

// from_chars accepts no plus sign, leading space or, for an unsigned type, minus sign, and it
// reports overflow as an error. It does stop quietly at the first character that is not a digit,
// so the end position is checked too: "12x" is refused, not read as 12.
std::expected<std::uint64_t, std::string> whole_number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || stop != text.data() + text.size())
        return std::unexpected("option `--top` needs a whole number of 0 or more, not `" + std::string(text) + "`");
    return value;
}

// Options and paths may come in any order, and a repeated `--top` keeps the last number. An
// unknown option or a bad number is an error even next to `--help`, which only lifts the demand
// for two trees.
std::expected<DiffArguments, std::string> parse_diff_arguments(Arguments arguments) {
    DiffArguments parsed;
    bool options_ended = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // A lone "-" counts as a path, and so does everything after "--", which allows names that
        // start with a dash.
        if (options_ended || argument == "-" || !argument.starts_with("-")) {
            parsed.sides.emplace_back(argument);
        } else if (argument == "--") {
            options_ended = true;
        } else if (argument == "--help" || argument == "-h") {
            parsed.help = true;
        } else if (argument == "--json") {
            parsed.json = true;
        } else if (argument == "--top" || argument.starts_with("--top=")) {
            std::string_view value;
            // Skips the six characters of "--top="; with nothing behind them the value is empty,
            // and whole_number refuses it.
            if (argument != "--top") value = argument.substr(6);
            else if (i + 1 < arguments.size()) value = arguments[++i];
            else return std::unexpected("option `--top` needs a number");
            auto top = whole_number(value);
            if (!top) return std::unexpected(top.error());
            parsed.top = *top;
        } else {
            return std::unexpected("unknown option `" + std::string(argument) + "`");
        }
    }
    if (!parsed.help && parsed.sides.size() != 2)
        return std::unexpected(parsed.sides.size() < 2 ? "give two trees to compare: OLD and NEW"
                                                       : "more than two trees: give OLD and NEW only");
    return parsed;
}

// A folder (or a link to one) is walked as `scan` walks it by default, so that a folder compared
// with its own scan file made by `scan` has not changed; anything else is read as a scan file,
// whatever its name.
std::expected<ScanTree, std::string> load(const std::string& path) {
    // With an error code is_directory does not throw. A path that does not exist gives false and
    // goes on to the scan file reader, whose error is then the one reported.
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::path(path), error)) return read_scan_file_at(std::filesystem::path(path));
    auto tree = scan(path, default_options());
    if (!tree) return std::unexpected(tree.error().text());
    return std::move(*tree);
}

}  // namespace

int run_diff(Arguments raw_arguments) {
    auto arguments = parse_diff_arguments(raw_arguments);
    if (!arguments) {
        // A string_view need not end in a null character, so its length is passed along as the
        // precision.
        std::fprintf(stderr, "corvane-cli diff: %s\n%.*s\n", arguments.error().c_str(), static_cast<int>(diff_usage.size()),
                     diff_usage.data());
        return exit_usage;
    }
    // Handled before the trees are loaded, as `sides` may be empty here.
    if (arguments->help) {
        std::printf("%.*s\nOLD and NEW are folders (walked as scan walks them by default) or scan files.\n",
                    static_cast<int>(diff_usage.size()), diff_usage.data());
        return exit_ok;
    }
    std::vector<ScanTree> trees;
    for (const std::string& side : arguments->sides) {
        auto tree = load(side);
        if (!tree) {
            std::fprintf(stderr, "corvane-cli diff: %s\n", tree.error().c_str());
            return exit_failed;
        }
        trees.push_back(std::move(*tree));
    }
    // The index takes the new tree first, DiffInput the old one. Both come after the loop because
    // push_back may move trees already in the vector.
    const ChangeIndex index = ChangeIndex::build(trees[1], trees[0]);
    const DiffInput input{trees[0], trees[1], index, arguments->top};
    use_large_stdout_buffer();
    write_stdout(arguments->json ? diff_json(input) : diff_text(input));
    // Output that could not be written completely must not end in exit_ok, or a script would take
    // a cut-off report for a whole one.
    if (auto written = finish_stdout(); !written) {
        std::fprintf(stderr, "corvane-cli diff: failed to write the output: %s\n", written.error().c_str());
        return exit_failed;
    }
    return exit_ok;
}

}  // namespace corvane::cli

/*
 * Turns the arguments of a scan into one checked ScanArguments, or into an error at the first
 * problem met. A single pass from left to right fills the result: options with a value are tried
 * first, and may consume the next argument, then plain flags. Rules that join several options wait
 * until the pass is over, so they hold in whatever order the options came. Exclusion files are
 * read during the pass, which keeps their patterns in command-line order among those of
 * `--exclude`.
 */
#include "cli/scan_arguments.hpp"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <optional>

#include "core/platform/system_error.hpp"
#include "core/walk/exclusions.hpp"

#include "core/queries/name_match.hpp"

namespace corvane::cli {
namespace {

std::optional<std::uint64_t> parse_count(std::string_view text) {
    // Plain digits only: no sign, no blanks, nothing after them.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    // Digits alone can still be too large: 18446744073709551616 is one past the 64-bit range, so
    // from_chars reports an error and the result is nothing.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

std::string quoted(std::string_view text) { return std::string("`").append(text).append("`"); }

// The flags that `--from` refuses. A new walk flag has to be added here as well as in apply_flag,
// or `--from` would accept it without a word.
bool is_walk_flag(std::string_view name) {
    return name == "--no-hidden" || name == "--follow-symlinks" || name == "--one-file-system" ||
           name == "--no-allocated" || name == "--network-filesystems";
}

// Sets the flag that `name` stands for; false when no flag has that name.
bool apply_flag(ScanArguments& parsed, std::string_view name) {
    if (name == "--no-hidden") parsed.options.include_hidden = false;
    else if (name == "--follow-symlinks") parsed.options.follow_symlinks = true;
    else if (name == "--one-file-system") parsed.options.stay_on_filesystem = true;
    else if (name == "--no-allocated") parsed.options.compute_allocated = false;
    else if (name == "--network-filesystems") parsed.options.enter_network_filesystems = true;
    else if (name == "--events") parsed.events = true;
    else if (name == "--json") parsed.json = true;
    else if (name == "--help" || name == "-h") parsed.help = true;
    else return false;
    return true;
}

// The value of an option given as `--name VALUE` or `--name=VALUE`; nothing when `argument` is
// not that option. Advances `i` past a separate value.
std::optional<std::expected<std::string_view, std::string>> option_value(Arguments arguments, std::size_t& i,
                                                                         std::string_view name, std::string_view what) {
    const std::string_view argument = arguments[i];
    // The '=' must follow the name directly, so `--exclude-from=x` is not taken for `--exclude`.
    // An empty value, as in `--find=`, is returned as it is and left to the caller.
    if (argument.size() > name.size() && argument.starts_with(name) && argument[name.size()] == '=') {
        return argument.substr(name.size() + 1);
    }
    // An empty optional means "not this option, try the next"; an error inside it means the option
    // was recognised but its value is absent.
    if (argument != name) return std::nullopt;
    // The next argument is taken even when it starts with a dash, which is how `--export -` gets
    // its "-".
    if (i + 1 < arguments.size()) return arguments[++i];
    return std::unexpected("option " + quoted(name) + " needs " + std::string(what));
}

std::expected<void, std::string> check_search_text(std::string_view text) {
    const auto problem = search_text_problem(text);
    if (!problem) return {};
    switch (*problem) {
        case SearchTextProblem::empty: return std::unexpected("option `--find` needs a text to search for");
        case SearchTextProblem::too_long:
            return std::unexpected("option `--find` takes at most " + std::to_string(max_search_text_bytes) + " bytes");
        case SearchTextProblem::not_utf8: break;
    }
    return std::unexpected("option `--find` needs valid UTF-8 text");
}

// Needs the finished result of the pass. `walk_flag` is empty when no walk-only option was given;
// otherwise it is the name to show in the error.
std::expected<void, std::string> check_combination(const ScanArguments& parsed, bool have_path,
                                                   std::string_view walk_flag) {
    if (parsed.from_path) {
        if (have_path) return std::unexpected("`--from` reads a scan file instead of walking: give no path to scan");
        if (!walk_flag.empty()) return std::unexpected("option " + quoted(walk_flag) + " applies to a walk, not to `--from`");
        if (parsed.from_path->empty()) return std::unexpected("option `--from` needs a file name");
    } else if (!have_path && !parsed.help) {
        // `--help` excuses only the absent path; the other checks still apply.
        return std::unexpected("missing the path to scan");
    }
    if (parsed.find) {
        if (auto text = check_search_text(*parsed.find); !text) return text;
        // Comparing an absent optional with "-" is simply false, so no separate test is needed.
        if (parsed.export_path == "-")
            return std::unexpected("`--find` and `--export -` cannot both write to standard output");
    }
    if (parsed.export_path) {
        if (parsed.export_path->empty()) return std::unexpected("option `--export` needs a file name");
        // Only an export to standard output clashes with the other writers; with a real file name,
        // both `--events` and `--json` are allowed.
        if (*parsed.export_path == "-" && parsed.events)
            return std::unexpected("`--events` and `--export -` cannot both write to standard output");
        if (*parsed.export_path == "-" && parsed.json)
            return std::unexpected("`--json` and `--export -` cannot both write to standard output");
    }
    return {};
}

}  // namespace

std::expected<std::vector<std::string>, std::string> read_exclusion_file(const std::string& path) {
    // Binary mode leaves line ends alone on each platform, and the loop drops the CR itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot read the exclusion file " + quoted(path) + ": " + os_error_text(errno));
    std::vector<std::string> patterns;
    for (std::string line; std::getline(in, line);) {
        // This comes before the empty test so that a line holding only a CR is skipped too.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // More lines than a list may hold are refused by the list's own check, named by number.
        if (patterns.size() > max_exclusions) break;
        // At most max_exclusions + 1 patterns are kept: enough to exceed the limit without loading
        // a huge list.
        patterns.push_back(std::move(line));
    }
    // getline also stops at the normal end of the file; bad() tells a real read error from that.
    if (in.bad()) return std::unexpected("cannot read the exclusion file " + quoted(path) + ": " + os_error_text(errno));
    return patterns;
}

std::expected<ScanArguments, std::string> parse_scan_arguments(Arguments arguments) {
    ScanArguments parsed;
    bool have_path = false;
    bool options_ended = false;
    std::string_view walk_flag;  // the first option that only a walk uses
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // A lone "-" counts as a path, and after `--` so does everything else, so a folder named
        // "-x" can be given.
        if (options_ended || argument == "-" || !argument.starts_with("-")) {
            if (have_path) return std::unexpected("more than one path: " + quoted(parsed.path) + " and " + quoted(argument));
            parsed.path = std::string(argument);
            have_path = true;
        } else if (argument == "--") {
            options_ended = true;
        } else if (argument == "--top" || argument.starts_with("--top=")) {
            std::string_view value;
            if (argument != "--top") {
                // Skips the 6 characters of "--top=".
                value = argument.substr(6);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                return std::unexpected("option `--top` needs a number");
            }
            const auto count = parse_count(value);
            if (!count) return std::unexpected("option `--top` needs a whole number of 0 or more, not " + quoted(value));
            // A repeated option replaces the earlier value: `--top 5 --top 7` gives 7.
            parsed.top = *count;
        } else if (auto mode = option_value(arguments, i, "--hard-links", "`once` or `each`")) {
            // The condition above asked whether this is the option, one star asks whether it has a
            // value, and two stars give the value.
            if (!*mode) return std::unexpected(mode->error());
            if (**mode != "once" && **mode != "each")
                return std::unexpected("option `--hard-links` takes `once` or `each`, not " + quoted(**mode));
            parsed.options.count_links_once = **mode == "once";
            // Only the first walk-only option is remembered, as one name is enough for the error.
            if (walk_flag.empty()) walk_flag = "--hard-links";
        } else if (auto pattern = option_value(arguments, i, "--exclude", "a pattern")) {
            if (!*pattern) return std::unexpected(pattern->error());
            // Unlike the single-value options, exclusions add up when repeated.
            parsed.options.exclusions.emplace_back(**pattern);
            if (walk_flag.empty()) walk_flag = "--exclude";
        } else if (auto file = option_value(arguments, i, "--exclude-from", "a file name")) {
            if (!*file) return std::unexpected(file->error());
            if ((*file)->empty()) return std::unexpected("option `--exclude-from` needs a file name");
            auto patterns = read_exclusion_file(std::string(**file));
            if (!patterns) return std::unexpected(patterns.error());
            parsed.options.exclusions.insert(parsed.options.exclusions.end(), patterns->begin(), patterns->end());
            if (walk_flag.empty()) walk_flag = "--exclude-from";
        } else if (auto file = option_value(arguments, i, "--export", "a file name")) {
            if (!*file) return std::unexpected(file->error());
            parsed.export_path = std::string(**file);
        } else if (auto text = option_value(arguments, i, "--find", "a text to search for")) {
            if (!*text) return std::unexpected(text->error());
            parsed.find = std::string(**text);
        } else if (auto file = option_value(arguments, i, "--from", "a file name")) {
            if (!*file) return std::unexpected(file->error());
            parsed.from_path = std::string(**file);
        } else if (!apply_flag(parsed, argument)) {
            return std::unexpected("unknown option " + quoted(argument));
        } else if (walk_flag.empty() && is_walk_flag(argument)) {
            // apply_flag has already set the option in the condition before; this branch only
            // notes its name.
            walk_flag = argument;
        }
    }
    if (auto combination = check_combination(parsed, have_path, walk_flag); !combination) {
        return std::unexpected(combination.error());
    }
    // An empty argument still counts as a path given, so it gets its own message instead of
    // "missing the path".
    if (parsed.path.empty() && have_path) return std::unexpected("the path to scan is empty");
    // The check sees the joined list, so patterns from options and from files count together.
    if (auto checked = check_exclusions(parsed.options.exclusions); !checked)
        return std::unexpected("bad exclusion: " + checked.error());
    return parsed;
}

}  // namespace corvane::cli

// What `corvane-cli scan` prints once the walk is over: the same five answers the window asks
// for after a scan, as a readable report or as one JSON object.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/records.hpp"
#include "core/tree/tree.hpp"

namespace corvane::cli {

struct ScanResults {
    ScanSummary summary;
    ChildrenPage children;  // of the root, largest first
    std::vector<NodeInfo> largest_files;
    std::vector<NodeInfo> largest_folders;
    std::vector<ExtensionStat> extensions;
};

// Each list holds at most `top` records; the error's text when they would be too large to hold.
std::expected<ScanResults, std::string> collect_results(const ScanTree& tree, std::uint64_t top);

// {"summary":…,"children":…,"largestFiles":[…],"largestFolders":[…],"extensions":[…],
//  "errors":[{"path":…,"message":…},…]} and a newline; every unreadable path, in walk order.
std::string json_report(const ScanResults& results, const std::vector<EntryError>& errors);
// The summary, the largest files, folders and extensions, the root's children and the first
// `top` unreadable paths, with sizes in binary units.
std::string text_report(const ScanResults& results, const std::vector<EntryError>& errors, std::uint64_t top);

// What `--find` prints instead: the answer of the find_nodes command and a newline, or the number
// of matches and the largest of them, with sizes in binary units and their paths.
std::string json_found(const FoundNodes& found);
std::string text_found(const FoundNodes& found, std::string_view text, std::string_view root);

}  // namespace corvane::cli

/*
 * Turns a finished ScanTree into the text that the scan command prints. collect_results runs the
 * queries first and returns either a filled ScanResults or an error's text; json_report and
 * text_report then format that value and the error list without going back to the tree. The
 * readable form is built by helpers that append to one string, so the order of calls in
 * text_report is the order of the sections. Search results take a separate path through json_found
 * and text_found.
 */
#include "cli/scan_report.hpp"

#include <algorithm>
#include <cstdio>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "cli/display_text.hpp"
#include "cli/units.hpp"
#include "core/queries/queries.hpp"
#include "core/records/records_json.hpp"

namespace corvane::cli {
namespace {

// Width of the size column shared by the rows of the lists, so that the sizes line up on the
// right.
constexpr int size_width = 10;

// Seven characters at width 10 get 3 spaces in front; a text as long as the width or longer is
// returned uncut. The comparison has to come first, because the unsigned subtraction would wrap to
// a huge count for a longer text.
std::string padded_left(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Five places with one decimal keep the column even: 12.5 gives " 12.5%" and 100 gives "100.0%",
// both six characters.
std::string percent(double value) {
    char text[16];
    std::snprintf(text, sizeof text, "%5.1f%%", value);
    return text;
}

// The first newline makes the blank line between sections, which relies on the previous section
// having ended its own last line.
void add_heading(std::string& out, std::string_view title) {
    out += '\n';
    out += title;
    out += '\n';
}

void add_none_when_empty(std::string& out, bool empty) {
    if (empty) out += "  (none)\n";
}

void add_summary(std::string& out, const ScanSummary& summary) {
    // Values start 14 columns after the indent. A label may have at most 14 characters, since the
    // unsigned subtraction would wrap beyond that; the longest here, "Not counted", has 11 and
    // gets 3 spaces.
    const auto line = [&](std::string_view label, const std::string& value) {
        out += "  ";
        out += label;
        out.append(14 - label.size(), ' ');
        out += value;
        out += '\n';
    };
    out += display_text(summary.root);
    out += summary.cancelled ? "  (scan cancelled)\n" : "\n";
    std::string size = format_bytes(summary.total_logical_bytes);
    // The size on disk is optional: when it is absent the bracket is left out, while a known zero
    // is still printed.
    if (summary.total_allocated_bytes) size += " (" + format_bytes(*summary.total_allocated_bytes) + " on disk)";
    line("Size", size);
    line("Files", format_count(summary.file_count));
    line("Folders", format_count(summary.directory_count));
    line("Symlinks", format_count(summary.symlink_count));
    line("Errors", format_count(summary.error_count));
    if (summary.other_filesystems > 0 || summary.excluded_entries > 0) {
        std::string left_out;
        if (summary.other_filesystems > 0)
            left_out = format_count(summary.other_filesystems) +
                       (summary.other_filesystems == 1 ? " other file system" : " other file systems");
        // The comma appears only when the file system part was written before it, so either count
        // can also stand alone.
        if (summary.excluded_entries > 0)
            left_out += (left_out.empty() ? "" : ", ") + format_count(summary.excluded_entries) + " excluded";
        line("Not counted", left_out);
    }
    if (summary.uncounted_links > 0)
        line("Hard links", format_count(summary.uncounted_links) +
                               (summary.uncounted_links == 1 ? " path" : " paths") + " of files counted once elsewhere");
}

void add_nodes(std::string& out, std::string_view title, const std::vector<NodeInfo>& nodes) {
    add_heading(out, title);
    for (const auto& node : nodes)
        out += "  " + padded_left(format_bytes(node.logical_bytes), size_width) + "  " + display_text(node.path) + "\n";
    add_none_when_empty(out, nodes.empty());
}

void add_extensions(std::string& out, const std::vector<ExtensionStat>& extensions) {
    add_heading(out, "Largest extensions");
    for (const auto& stat : extensions) {
        const std::string files = format_count(stat.file_count) + (stat.file_count == 1 ? " file" : " files");
        out += "  " + padded_left(format_bytes(stat.logical_bytes), size_width) + "  " + padded_left(files, 14) +
               "  " + display_text(stat.extension) + "\n";
    }
    add_none_when_empty(out, extensions.empty());
}

// The mark goes directly after the name. Without a default label a compiler can point out a kind
// that is added later and not handled.
std::string_view kind_mark(NodeKind kind) {
    switch (kind) {
        case NodeKind::directory: return "/";
        case NodeKind::symlink: return " ->";
        case NodeKind::file:
        case NodeKind::other: break;
    }
    return "";
}

// Why a row holds less than it seems: "  (other file system: tmpfs)", "  (excluded)", "  (hard link)".
std::string row_note(const NodeInfo& node) {
    // The colon belongs to the type text, so a node without a known type reads "(other file
    // system)" with nothing dangling.
    const std::string type = node.filesystem_type ? ": " + display_text(*node.filesystem_type) : std::string();
    switch (node.skipped) {
        case SkipReason::none: break;
        case SkipReason::other_filesystem: return "  (other file system" + type + ")";
        case SkipReason::kernel_filesystem: return "  (kernel file system" + type + ")";
        case SkipReason::network_filesystem: return "  (network file system" + type + ")";
        case SkipReason::excluded: return "  (excluded)";
    }
    // The skip reasons above return first, so an entry that was skipped and is also a link shows
    // only the reason for the skip.
    return node.link_of ? "  (hard link, counted at another path)" : "";
}

void add_children(std::string& out, const ScanSummary& summary, const ChildrenPage& children) {
    add_heading(out, "Contents of " + display_text(summary.root) + " by size");
    for (const auto& child : children.items) {
        out += "  " + padded_left(format_bytes(child.logical_bytes), size_width) + "  " + percent(child.percent_of_root) +
               "  " + display_text(child.name);
        out += kind_mark(child.kind);
        out += row_note(child);
        out += '\n';
    }
    // total counts all the children, items only those on this page: 25 children with 10 on the
    // page give "… and 15 more".
    if (children.total > children.items.size())
        out += "  … and " + format_count(children.total - children.items.size()) + " more\n";
    // Tests total and not items, because with a top of 0 the page is empty although the folder is
    // not.
    add_none_when_empty(out, children.total == 0);
}

// Unlike the other lists, this section disappears entirely when it is empty, heading included.
void add_errors(std::string& out, const std::vector<EntryError>& errors, std::uint64_t top) {
    if (errors.empty()) return;
    add_heading(out, "Unreadable");
    // The minimum is taken in 64 bits; the cast back loses nothing because the result is at most
    // errors.size().
    const auto shown = static_cast<std::size_t>(std::min<std::uint64_t>(top, errors.size()));
    for (std::size_t i = 0; i < shown; ++i)
        out += "  " + display_text(errors[i].path) + ": " + display_text(errors[i].message) + "\n";
    if (errors.size() > shown) out += "  … and " + format_count(errors.size() - shown) + " more\n";
}

}  // namespace

// The first query that fails ends the collection, and its text is returned in place of partial
// results.
std::expected<ScanResults, std::string> collect_results(const ScanTree& tree, std::uint64_t top) {
    ScanResults results;
    results.summary = tree.summary();
    auto children = children_page(tree, ScanTree::root_id, {SortKey::logical_bytes, SortDirection::desc}, 0, top);
    if (!children) return std::unexpected(children.error().text());
    results.children = std::move(*children);
    // The same query fills both lists. Each pair carries a pointer to its field, so assigning
    // through it changes results even though the pair itself is a copy.
    for (auto [kind, list] : {std::pair{TopKind::files, &results.largest_files}, std::pair{TopKind::directories, &results.largest_folders}}) {
        auto items = top_items(tree, kind, top);
        if (!items) return std::unexpected(items.error().text());
        *list = std::move(*items);
    }
    results.extensions = extension_breakdown(tree, top);
    return results;
}

// The writer places commas and colons by itself, which requires each Key to be followed by exactly
// one value. The errors are written in full, with no limit from top.
std::string json_report(const ScanResults& results, const std::vector<EntryError>& errors) {
    rapidjson::StringBuffer buffer;
    json::Writer w(buffer);
    w.StartObject();
    w.Key("summary");
    json::write(w, results.summary);
    w.Key("children");
    json::write(w, results.children);
    w.Key("largestFiles");
    json::write(w, results.largest_files);
    w.Key("largestFolders");
    json::write(w, results.largest_folders);
    w.Key("extensions");
    json::write(w, results.extensions);
    w.Key("errors");
    w.StartArray();
    for (const EntryError& error : errors) json::write(w, error);
    w.EndArray();
    w.EndObject();
    // Put into the buffer directly, since the newline lies outside the JSON value that the writer
    // has just closed.
    buffer.Put('\n');
    return {buffer.GetString(), buffer.GetSize()};
}

std::string json_found(const FoundNodes& found) { return json::to_json(found) + '\n'; }

// The first line gives the number of matches, which may exceed the rows below: 12 matches with 10
// items end in "… and 2 more". Without a match only the first line is printed.
std::string text_found(const FoundNodes& found, std::string_view text, std::string_view root) {
    std::string out = format_count(found.total) + (found.total == 1 ? " entry" : " entries") + " in " +
                      display_text(root) + " matching `" + display_text(text) + "`\n";
    for (const auto& node : found.items) {
        out += "  " + padded_left(format_bytes(node.logical_bytes), size_width) + "  " + display_text(node.path);
        out += kind_mark(node.kind);
        out += '\n';
    }
    if (found.total > found.items.size()) out += "  … and " + format_count(found.total - found.items.size()) + " more\n";
    return out;
}

// top is needed again because errors arrives uncut, while the lists in results were already
// limited by collect_results.
std::string text_report(const ScanResults& results, const std::vector<EntryError>& errors, std::uint64_t top) {
    std::string out;
    add_summary(out, results.summary);
    add_nodes(out, "Largest files", results.largest_files);
    add_nodes(out, "Largest folders", results.largest_folders);
    add_extensions(out, results.extensions);
    add_children(out, results.summary, results.children);
    add_errors(out, errors, top);
    return out;
}

}  // namespace corvane::cli

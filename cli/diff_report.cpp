/*
 * Turns a finished comparison of two scan trees into a report, as text for a person or as one JSON
 * object. Both forms walk the same table of sections and ask largest_changes for each list, so
 * they show the same entries in the same order and part only in how an entry is written. Nothing
 * is printed here: the whole report comes back as a string that ends in a newline.
 */
#include "cli/diff_report.hpp"

#include <array>
#include <cstdio>
#include <string_view>

#include "core/compare/change_json.hpp"
#include "core/records/records_json.hpp"
#include "cli/display_text.hpp"
#include "cli/units.hpp"

namespace corvane::cli {
namespace {

struct Section {
    ChangeKind kind;
    std::string_view key;    // in the JSON object
    std::string_view title;  // in the text
};

constexpr std::array<Section, 4> sections{{
    {ChangeKind::grew, "grew", "Largest growths"},
    {ChangeKind::shrank, "shrank", "Largest shrinks"},
    {ChangeKind::added, "added", "Largest additions"},
    {ChangeKind::removed, "removed", "Largest removals"},
}};

// The entry's path below its tree's root (raw bytes), "" for the root.
std::string relative_path(const DiffInput& input, const ChangedEntry& entry) {
    // An id has meaning only in the tree it came from, so one test picks both tree and id. An
    // entry without now_id is looked up in the before tree, and its base_id must then be set.
    const ScanTree& tree = entry.now_id ? input.after : input.before;
    const std::string path = tree.node_path(entry.now_id ? *entry.now_id : *entry.base_id).value_or(std::string());
    std::string_view root = tree.root();
    // A path outside the root is returned whole. Otherwise the root and the separators after it
    // go: root "/data" and path "/data/a/b" leave "/a/b", then "a/b".
    if (!std::string_view(path).starts_with(root)) return path;
    std::string_view rest = std::string_view(path).substr(root.size());
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    return std::string(rest);
}

std::string signed_bytes(std::int64_t change) {
    if (change == 0) return "0 B";
    // Negating the smallest 64-bit value would overflow, so 1 is added before the negation and
    // again after it as unsigned: -5 becomes -4, then 4, then 5.
    const std::uint64_t size = change < 0 ? static_cast<std::uint64_t>(-(change + 1)) + 1 : static_cast<std::uint64_t>(change);
    return (change < 0 ? "-" : "+") + format_bytes(size);
}

// Zero carries no sign; 1234 with '+' gives "+1,234".
std::string signed_count(std::uint64_t count, char sign) { return count == 0 ? "0" : sign + format_count(count); }

}  // namespace

std::string diff_text(const DiffInput& input) {
    const std::uint64_t before = input.before.logical_bytes(ScanTree::root_id);
    const std::uint64_t after = input.after.logical_bytes(ScanTree::root_id);
    // Wrapping the two root sizes in a ChangedEntry lets change() work out the total's difference
    // as it does for a listed entry.
    const ChangedEntry total{ScanTree::root_id, ScanTree::root_id, before, after};
    const ChangeTotals& totals = input.index.totals();
    std::string text = "Before: " + display_text(input.before.root()) + "\nAfter:  " + display_text(input.after.root()) + "\n";
    text += "Total:  " + format_bytes(before) + " -> " + format_bytes(after) + " (" + signed_bytes(total.change()) + ")\n";
    text += "Files grew or appeared by " + format_bytes(totals.grew_bytes) + ", shrank or vanished by " +
            format_bytes(totals.shrank_bytes) + "; entries added " + signed_count(totals.added, '+') + ", removed " +
            signed_count(totals.removed, '-') + "\n";
    for (const Section& section : sections) {
        // The after tree is passed first. Both trees have the same type, so a swap would still
        // compile.
        const auto entries = largest_changes(input.index, input.after, input.before, section.kind, input.top);
        // The text drops an empty section with its title, while the JSON keeps the key with an
        // empty array.
        if (entries.empty()) continue;
        text += "\n" + std::string(section.title) + "\n";
        for (const ChangedEntry& entry : entries) {
            char line[64];
            // Only the short size goes through the fixed buffer; the path, which can be of any
            // length, is appended as a string.
            std::snprintf(line, sizeof line, "  %12s  ", signed_bytes(entry.change()).c_str());
            text += line + display_text(relative_path(input, entry)) + "  (" + format_bytes(entry.before) + " -> " +
                    format_bytes(entry.after) + ")\n";
        }
    }
    return text;
}

std::string diff_json(const DiffInput& input) {
    const ChangeTotals& totals = input.index.totals();
    rapidjson::StringBuffer buffer;
    json::Writer w(buffer);
    w.StartObject();
    w.Key("summary");
    json::write(w, totals);
    for (const Section& section : sections) {
        // The length is passed along because a string_view does not promise a closing null.
        w.Key(section.key.data(), static_cast<rapidjson::SizeType>(section.key.size()));
        w.StartArray();
        for (const ChangedEntry& entry : largest_changes(input.index, input.after, input.before, section.kind, input.top)) {
            w.StartObject();
            w.Key("path");
            json::write_text(w, relative_path(input, entry));
            w.Key("before");
            w.Uint64(entry.before);
            w.Key("after");
            w.Uint64(entry.after);
            w.Key("change");
            w.Int64(entry.change());
            w.EndObject();
        }
        w.EndArray();
    }
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace corvane::cli

// Totals of files per extension label, gathered in one pass over a tree's files.
//
// Nearly every extension is short, so a label of up to seven bytes is packed with its length
// into one integer and looked up in a flat open-addressing table: no string is built and no
// bytes are hashed per file. Longer labels go through an ordinary map keyed by the label.
// Labels are text: an extension that is not valid UTF-8 is grouped under its text form (invalid
// sequences as U+FFFD), so extensions that read the same share one group. Only extensions with
// bytes above ASCII are checked, which the packed key shows at no cost.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane {

// The label of files without an extension.
inline constexpr std::string_view no_extension_label = "no extension";

struct ExtensionGroup {
    std::string label;
    std::uint64_t logical_bytes = 0;
    std::optional<std::uint64_t> allocated_bytes;
    std::uint64_t file_count = 0;
};

class ExtensionGroups {
public:
    ExtensionGroups();
    void add(std::string_view file_name, std::uint64_t logical_bytes, std::optional<std::uint64_t> allocated_bytes);
    // The groups in no particular order.
    const std::vector<ExtensionGroup>& groups() const { return groups_; }

private:
    struct LabelHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view label) const noexcept { return std::hash<std::string_view>{}(label); }
    };

    std::uint32_t group_of(std::string_view extension);
    std::uint32_t text_group(std::string_view extension);
    std::uint32_t short_group(std::uint64_t key, std::string_view extension);
    std::uint32_t long_group(std::string_view extension);
    std::uint32_t new_group(std::string label);
    void grow_table();

    std::vector<ExtensionGroup> groups_;
    std::optional<std::uint32_t> no_extension_;
    // Flat table of packed short labels (0 marks a free slot) and their group indexes.
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> indexes_;
    std::size_t used_ = 0;
    std::uint64_t last_key_ = 0;
    std::uint32_t last_group_ = 0;
    std::string lowered_;
    std::string text_;
    std::unordered_map<std::string, std::uint32_t, LabelHash, std::equal_to<>> long_labels_;
};

// The extension part of a name: after the last '.', unless that '.' is the first byte; empty
// when there is none (the label is then "no extension").
std::string_view extension_of(std::string_view name);

}  // namespace corvane

#include "core/queries/extension_groups.hpp"

#include <algorithm>

#include "core/records/saturating.hpp"
#include "core/records/text.hpp"

namespace corvane {
namespace {

constexpr std::size_t short_label_bytes = 7;
// The top bit of each of a packed key's seven label bytes: set for bytes above ASCII.
constexpr std::uint64_t packed_high_bits = 0x0080'8080'8080'8080ull;

// Lowered bytes in the low seven bytes, the length in the top byte: never 0 for a non-empty label.
std::uint64_t pack_short(std::string_view extension) {
    std::uint64_t key = std::uint64_t{extension.size()} << 56;
    for (std::size_t i = 0; i < extension.size(); ++i)
        key |= std::uint64_t{static_cast<unsigned char>(fold_ascii(extension[i]))} << (8 * i);
    return key;
}

std::size_t slot_of(std::uint64_t key, std::size_t mask) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

std::string_view extension_of(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

ExtensionGroups::ExtensionGroups() : keys_(64, 0), indexes_(64, 0) {}

void ExtensionGroups::add(std::string_view file_name, std::uint64_t logical_bytes,
                          std::optional<std::uint64_t> allocated_bytes) {
    ExtensionGroup& group = groups_[group_of(extension_of(file_name))];
    group.logical_bytes = saturating_add(group.logical_bytes, logical_bytes);
    group.allocated_bytes = combine_optional(group.allocated_bytes, allocated_bytes);
    ++group.file_count;
}

std::uint32_t ExtensionGroups::group_of(std::string_view extension) {
    if (extension.empty()) {
        if (!no_extension_) no_extension_ = long_group(no_extension_label);
        return *no_extension_;
    }
    if (extension.size() > short_label_bytes) return is_valid_utf8(extension) ? long_group(extension) : text_group(extension);
    const std::uint64_t key = pack_short(extension);
    // Neighbouring files often share their extension. An extension that is not valid UTF-8 never
    // becomes the last key, so a key equal to it is always a valid one.
    if (key == last_key_) return last_group_;
    if ((key & packed_high_bits) != 0 && !is_valid_utf8(extension)) return text_group(extension);
    last_key_ = key;
    last_group_ = short_group(key, extension);
    return last_group_;
}

std::uint32_t ExtensionGroups::short_group(std::uint64_t key, std::string_view extension) {
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t slot = slot_of(key, mask);; slot = (slot + 1) & mask) {
        if (keys_[slot] == key) return indexes_[slot];
        if (keys_[slot] != 0) continue;
        lower_ascii(extension, lowered_);
        const std::uint32_t index = new_group(lowered_);
        keys_[slot] = key;
        indexes_[slot] = index;
        if (++used_ * 2 > keys_.size()) grow_table();
        return index;
    }
}

// An extension that is not valid UTF-8 joins the group of its text form.
std::uint32_t ExtensionGroups::text_group(std::string_view extension) {
    text_.clear();
    append_lossy_utf8(text_, extension);
    return group_of(text_);
}

// Labels longer than a packed key, and "no extension" (which a file named "x.no extension" shares).
std::uint32_t ExtensionGroups::long_group(std::string_view extension) {
    lower_ascii(extension, lowered_);
    if (auto found = long_labels_.find(std::string_view(lowered_)); found != long_labels_.end()) return found->second;
    const std::uint32_t index = new_group(lowered_);
    long_labels_.emplace(lowered_, index);
    return index;
}

std::uint32_t ExtensionGroups::new_group(std::string label) {
    groups_.push_back(ExtensionGroup{std::move(label), 0, std::nullopt, 0});
    return static_cast<std::uint32_t>(groups_.size() - 1);
}

void ExtensionGroups::grow_table() {
    std::vector<std::uint64_t> old_keys(keys_.size() * 2, 0);
    std::vector<std::uint32_t> old_indexes(indexes_.size() * 2, 0);
    old_keys.swap(keys_);
    old_indexes.swap(indexes_);
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t i = 0; i < old_keys.size(); ++i) {
        if (old_keys[i] == 0) continue;
        std::size_t slot = slot_of(old_keys[i], mask);
        while (keys_[slot] != 0) slot = (slot + 1) & mask;
        keys_[slot] = old_keys[i];
        indexes_[slot] = old_indexes[i];
    }
}

}  // namespace corvane

// The report of `corvane-cli diff`: what changed between two trees of one folder, as text for a
// terminal or as one JSON object.
#pragma once

#include <cstdint>
#include <string>

#include "core/compare/change_index.hpp"
#include "core/tree/tree.hpp"

namespace corvane::cli {

struct DiffInput {
    const ScanTree& before;
    const ScanTree& after;
    const ChangeIndex& index;
    std::uint64_t top;  // entries in each list
};

// The change of the totals, then the largest growths, shrinks, additions and removals; paths
// relative to each tree's root.
std::string diff_text(const DiffInput& input);
// {"summary":{"grewBytes","shrankBytes","added","removed"},"grew":[…],"shrank":[…],"added":[…],
// "removed":[…]}, each entry {"path","before","after","change"} in logical bytes.
std::string diff_json(const DiffInput& input);

}  // namespace corvane::cli

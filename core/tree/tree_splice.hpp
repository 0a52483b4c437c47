// A tree with one folder walked again: the scanned tree stays as it is, and a new tree is built
// in which that folder's subtree is the fresh walk's and every ancestor's totals are recomputed.
#pragma once

#include <cstdint>
#include <expected>

#include "core/records/records.hpp"
#include "core/tree/tree.hpp"

namespace corvane {

// Builds the tree `base` becomes when the subtree of its directory `folder` is replaced by
// `fresh`, a walk of that folder's path. The result is laid out as a walk of the whole root would
// record it (ids dense from 0, each directory's children contiguous, a child above its parent,
// directories in depth-first order), so nodes listed before the folder keep their ids; the
// folder keeps its name in `base`. Every node keeps its marks (unreadable, on another file
// system), the folder takes those of `fresh`'s root. The errors are `base`'s outside the folder and
// `fresh`'s, in the order a walk of the root records them: folder by folder in walk order, a
// folder's own error and its entries' at its turn, each folder's in the order its tree recorded
// them, whatever order the trees' lists are in. One pass over the result: linear in its size,
// and in the errors' number times its logarithm.
// invalid_node when `folder` is no directory of `base`.
std::expected<ScanTree, EngineError> splice_subtree(const ScanTree& base, std::uint32_t folder, const ScanTree& fresh);

}  // namespace corvane

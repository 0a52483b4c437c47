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
// folder keeps its name in `base`. The errors are `base`'s outside the folder, split by a binary
// search at the first one walked after the folder (which assumes `base`'s errors are in walk
// order), with `fresh`'s between the two parts. The nodes' marks (unreadable, on another file
// system) are not carried over: the result has none. One pass over the result: linear in its
// size.
// invalid_node when `folder` is no directory of `base`.
std::expected<ScanTree, EngineError> splice_subtree(const ScanTree& base, std::uint32_t folder, const ScanTree& fresh);

}  // namespace corvane

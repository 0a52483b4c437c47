// The change indexes of compared scans, kept with the scans: an index is stored in the entry of
// the newer scan under the older one's id, built once outside the registry lock, and dropped as
// soon as either scan is released.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/compare/change_index.hpp"
#include "backend/errors/app_error.hpp"
#include "backend/registry/app_state.hpp"

namespace corvane::desktop {

// Two finished scans and the index matching them; the pointers keep the trees alive.
struct ComparedScans {
    std::shared_ptr<const ScanTree> now;
    std::shared_ptr<const ScanTree> base;
    std::shared_ptr<const ChangeIndex> index;
};

// The scans and their index, built on first use (internal, scanNotFound, scanNotReady for either
// id; invalidPath when the two scans have different roots).
std::expected<ComparedScans, AppError> compared_scans(AppState& state, std::string_view scan_id,
                                                      std::string_view base_scan_id);

// Drops every index built against the released scan; called under the registry lock by
// release_scan (the released entry's own indexes go with it).
void forget_changes_against(ScanMap& scans, std::string_view released_id);

}  // namespace corvane::desktop

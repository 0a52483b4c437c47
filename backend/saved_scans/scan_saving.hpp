// Saving a finished scan, on its worker once the final event is posted: the page has its results
// by then, so the save adds nothing to the wait for them. The tree is taken from the scan's entry
// under the registry lock and written without it. The page hears the outcome on the scan's
// channel: {"type":"saved","savedId":…} or {"type":"saveFailed","message":…}.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "backend/registry/scan_worker.hpp"

namespace corvane::desktop {

// Saves the scan when it completed with a complete tree (a cancelled or failed scan, or a refresh
// of a cancelled one, is not saved), in place of the saved scan `replace_id` when given (a
// refresh updates the saved scan of the scan it refreshed), and keeps the saved id on the entry.
// Does nothing without a store.
void save_finished_scan(const std::shared_ptr<SavedScanStore>& store, ScanWorker& worker,
                        std::optional<std::string> replace_id = std::nullopt);

// The saved scan a scan's tree was saved as; absent when it was not (or the scan is released).
std::optional<std::string> saved_id_of(ScanRegistry& registry, std::string_view scan_id);

}  // namespace corvane::desktop

// Saving a finished scan, on its worker once the final event is posted: the page has its results
// by then, so the save adds nothing to the wait for them. The tree is taken from the scan's entry
// under the registry lock and written without it. The page hears the outcome on the scan's
// channel: {"type":"saved","savedId":…} or {"type":"saveFailed","message":…}.
#pragma once

#include "backend/registry/scan_worker.hpp"

namespace corvane::desktop {

// Saves the scan when it completed (a cancelled or failed one is not saved); `replace_newest`
// for a refresh, which updates its root's newest saved scan. Does nothing without a store.
void save_finished_scan(const std::shared_ptr<SavedScanStore>& store, ScanWorker& worker, bool replace_newest);

}  // namespace corvane::desktop

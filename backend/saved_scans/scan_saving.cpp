/*
 * Takes a finished scan's tree from the registry, writes it to the store and reports the outcome
 * as one JSON line on the scan's events. The registry is locked twice, briefly: once to copy out
 * the tree and options, once to record the saved id, with the slow write in between. The entry may
 * therefore disappear meanwhile, and each step looks it up afresh.
 */
#include "backend/saved_scans/scan_saving.hpp"

#include "core/records/records_json.hpp"
#include "backend/saved_scans/saved_scan_store.hpp"

namespace corvane::desktop {
namespace {

// A completed scan's tree and the options it was walked with, read under the lock; no tree for a
// scan that did not complete or whose tree is partial.
struct Completed {
    std::shared_ptr<const ScanTree> tree;
    ScanOptions options;
};

Completed completed_tree(ScanRegistry& registry, const std::string& scan_id) {
    auto guard = registry.lock();
    if (!guard) return {};
    const auto found = (*guard)->find(scan_id);
    if (found == (*guard)->end() || found->second.status != ScanPhase::complete || !found->second.tree ||
        found->second.tree->cancelled())
        return {};
    // Copying the shared pointer keeps the tree alive for the save even if the entry is released
    // once the lock is gone.
    return {found->second.tree, found->second.options};
}

void keep_saved_id(ScanRegistry& registry, const std::string& scan_id, const std::string& saved_id) {
    auto guard = registry.lock();
    if (!guard) return;
    // An entry released during the save is passed over; the saved scan itself remains in the
    // store.
    if (const auto found = (*guard)->find(scan_id); found != (*guard)->end()) found->second.saved_id = saved_id;
}

std::string outcome_line(const std::expected<SavedScan, std::string>& saved) {
    rapidjson::StringBuffer buffer;
    json::Writer w(buffer);
    w.StartObject();
    w.Key("type");
    w.String(saved ? "saved" : "saveFailed");
    if (saved) {
        w.Key("savedId");
        json::write_text(w, saved->id);
    } else {
        w.Key("message");
        json::write_text(w, saved.error());
    }
    w.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

}  // namespace

void save_finished_scan(const std::shared_ptr<SavedScanStore>& store, ScanWorker& worker,
                        std::optional<std::string> replace_id) {
    if (!store) return;
    const Completed completed = completed_tree(*worker.registry, worker.scan_id);
    if (!completed.tree) return;
    std::expected<SavedScan, std::string> saved = std::unexpected(std::string("saving stopped on an internal error"));
    // A standard exception becomes a `saveFailed` line, so the page still hears an outcome.
    try {
        saved = store->save(*completed.tree, SaveRequest{completed.options, std::move(replace_id)});
    } catch (const std::exception& error) {
        saved = std::unexpected("saving stopped on an internal error: " + std::string(error.what()));
    }
    // The id is recorded before the line is posted, so a page that reacts to `saved` already finds
    // it through `saved_id_of`.
    if (saved) keep_saved_id(*worker.registry, worker.scan_id, saved->id);
    worker.events->post_line(outcome_line(saved));
}

std::optional<std::string> saved_id_of(ScanRegistry& registry, std::string_view scan_id) {
    auto guard = registry.lock();
    if (!guard) return std::nullopt;
    const auto found = (*guard)->find(scan_id);
    if (found == (*guard)->end()) return std::nullopt;
    return found->second.saved_id;
}

}  // namespace corvane::desktop

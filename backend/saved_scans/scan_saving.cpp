#include "backend/saved_scans/scan_saving.hpp"

#include "core/records/records_json.hpp"
#include "backend/saved_scans/saved_scan_store.hpp"

namespace corvane::desktop {
namespace {

std::shared_ptr<const ScanTree> completed_tree(ScanRegistry& registry, const std::string& scan_id) {
    auto guard = registry.lock();
    if (!guard) return nullptr;
    const auto found = (*guard)->find(scan_id);
    if (found == (*guard)->end() || found->second.status != ScanPhase::complete) return nullptr;
    return found->second.tree;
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

void save_finished_scan(const std::shared_ptr<SavedScanStore>& store, ScanWorker& worker, bool replace_newest) {
    if (!store) return;
    const auto tree = completed_tree(*worker.registry, worker.scan_id);
    if (!tree) return;
    std::expected<SavedScan, std::string> saved = std::unexpected(std::string("saving stopped on an internal error"));
    try {
        saved = store->save(*tree, replace_newest);
    } catch (const std::exception& error) {
        saved = std::unexpected("saving stopped on an internal error: " + std::string(error.what()));
    }
    worker.events->post_line(outcome_line(saved));
}

}  // namespace corvane::desktop

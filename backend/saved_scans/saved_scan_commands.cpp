/*
 * Answers the saved-scan commands as JSON text on top of the store held in AppState.
 * save_scans_in_cache_folder puts that store in place, and the other commands work through it.
 * Until then, or when no folder could be named, the pointer is null: the list is an empty array
 * and each id is answered with scanNotFound.
 */
#include "backend/saved_scans/saved_scan_commands.hpp"

#include "core/records/records_json.hpp"
#include "backend/registry/scan_file_import.hpp"
#include "backend/saved_scans/cache_folder.hpp"
#include "backend/saved_scans/saved_scan_store.hpp"

namespace corvane::desktop {

void save_scans_in_cache_folder(AppState& state) {
    if (auto folder = saved_scans_folder()) state.saved_scans = std::make_shared<SavedScanStore>(std::move(*folder));
}

std::expected<std::string, AppError> list_saved_scans(AppState& state) {
    rapidjson::StringBuffer buffer;
    json::Writer w(buffer);
    w.StartArray();
    if (state.saved_scans) {
        for (const SavedScan& saved : state.saved_scans->list()) {
            w.StartObject();
            w.Key("id");
            json::write_text(w, saved.id);
            w.Key("root");
            json::write_text(w, saved.root);
            w.Key("savedAt");
            json::write_text(w, rfc3339_utc(saved.saved_at_ms));
            w.Key("summary");
            // The stored text goes in as it is, without being parsed, so it must already be one
            // complete JSON object or the whole answer becomes invalid.
            w.RawValue(saved.summary_json.data(), saved.summary_json.size(), rapidjson::kObjectType);
            w.Key("complete");
            w.Bool(saved.complete);
            // An empty text would leave the key without a value, so the key is left out as well.
            if (!saved.options_json.empty()) {
                w.Key("options");
                w.RawValue(saved.options_json.data(), saved.options_json.size(), rapidjson::kObjectType);
            }
            w.EndObject();
        }
    }
    w.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::expected<std::string, AppError> open_saved_scan(AppState& state, std::string_view saved_id,
                                                     std::unique_ptr<ChannelEvents> stream) {
    // A missing store and an unknown id both end as nullopt and so share one error.
    const auto saved = state.saved_scans ? state.saved_scans->find(saved_id) : std::nullopt;
    if (!saved) return std::unexpected(AppError::scan_not_found(std::string(saved_id)));
    return open_scan_file(state, saved->file.string(), std::move(stream));
}

std::expected<std::string, AppError> forget_saved_scan(AppState& state, std::string_view saved_id) {
    // The null test comes first, so forget is called only on an existing store.
    if (!state.saved_scans || !state.saved_scans->forget(saved_id))
        return std::unexpected(AppError::scan_not_found(std::string(saved_id)));
    return "null";
}

}  // namespace corvane::desktop

/*
 * Makes AppErrors from engine failures and writes them as JSON. An error is a kind plus one text,
 * content, whose meaning depends on the kind: a scan id for scan_not_found and scan_not_ready, a
 * message for the others. write picks the key to match, and to_json wraps it for callers that want
 * a string.
 */
#include "backend/errors/app_error.hpp"

namespace corvane::desktop {

AppError AppError::invalid_node(std::uint32_t id) {
    return {Kind::invalid_node, "node " + std::to_string(id) + " does not exist in this scan"};
}

AppError AppError::of_query(const EngineError& error) {
    switch (error.kind) {
        case EngineError::Kind::invalid_node: return invalid_node(error.node_id);
        case EngineError::Kind::too_large: return {Kind::too_large, error.text()};
        case EngineError::Kind::metadata: break;
    }
    // Metadata failures end up here as io errors, with the engine's text kept.
    return io(error.text());
}

AppError AppError::poisoned_lock() { return {Kind::internal, "poisoned lock: another task failed inside"}; }

std::string_view to_string(AppError::Kind kind) {
    switch (kind) {
        case AppError::Kind::invalid_path: return "invalidPath";
        case AppError::Kind::scan_not_found: return "scanNotFound";
        case AppError::Kind::scan_not_ready: return "scanNotReady";
        case AppError::Kind::invalid_node: return "invalidNode";
        case AppError::Kind::unsafe_path: return "unsafePath";
        case AppError::Kind::io: return "io";
        case AppError::Kind::trash: return "trash";
        case AppError::Kind::internal: return "internal";
        case AppError::Kind::too_large: return "tooLarge";
    }
    // Reached only by a value that is none of the enumerators.
    return "internal";
}

void write(json::Writer& w, const AppError& error) {
    // An unknown scan "nope" gives {"kind":"scanNotFound","message":{"scan_id":"nope"}}; the other
    // kinds put their text under "message" inside the outer "message".
    const bool carries_scan_id =
        error.kind == AppError::Kind::scan_not_found || error.kind == AppError::Kind::scan_not_ready;
    const std::string_view kind = to_string(error.kind);
    w.StartObject();
    w.Key("kind");
    // The length is passed along because a string_view need not end in a null character.
    w.String(kind.data(), static_cast<rapidjson::SizeType>(kind.size()));
    w.Key("message");
    w.StartObject();
    w.Key(carries_scan_id ? "scan_id" : "message");
    json::write_text(w, error.content);
    w.EndObject();
    w.EndObject();
}

std::string to_json(const AppError& error) {
    rapidjson::StringBuffer buffer;
    json::Writer w(buffer);
    write(w, error);
    return {buffer.GetString(), buffer.GetSize()};
}

}  // namespace corvane::desktop

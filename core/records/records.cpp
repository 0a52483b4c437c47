/*
 * Builds the engine's errors, one factory per kind, and turns an error into its message by looking
 * at the kind.
 */
#include "core/records/records.hpp"

#include "core/records/text.hpp"

namespace corvane {

// Fields a kind does not use stay empty or zero, so errors built alike compare equal.
EngineError EngineError::metadata(std::string path, std::string reason) {
    return EngineError{Kind::metadata, std::move(path), std::move(reason), 0, 0};
}

EngineError EngineError::invalid_node(std::uint32_t id) {
    return EngineError{Kind::invalid_node, {}, {}, id, 0};
}

EngineError EngineError::too_large(std::uint64_t limit) {
    return EngineError{Kind::too_large, {}, {}, 0, limit};
}

std::string EngineError::text() const {
    if (kind == Kind::invalid_node) return "invalid node id " + std::to_string(node_id);
    if (kind == Kind::too_large)
        return "the answer would hold more than " + std::to_string(limit) +
               " bytes of paths and names (a folder too deep for this many items); ask for fewer items";
    // Metadata is what remains after the two checks above.
    return "failed to read metadata for " + lossy_utf8(path) + ": " + reason;
}

}  // namespace corvane

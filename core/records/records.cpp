#include "core/records/records.hpp"

#include "core/records/text.hpp"

namespace corvane {

EngineError EngineError::metadata(std::string path, std::string reason) {
    return EngineError{Kind::metadata, std::move(path), std::move(reason), 0};
}

EngineError EngineError::invalid_node(std::uint32_t id) {
    return EngineError{Kind::invalid_node, {}, {}, id};
}

std::string EngineError::text() const {
    if (kind == Kind::invalid_node) return "invalid node id " + std::to_string(node_id);
    return "failed to read metadata for " + lossy_utf8(path) + ": " + reason;
}

}  // namespace corvane

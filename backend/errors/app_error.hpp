// AppError: the error of every failing command, written as {"kind":…,"message":{…}}.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/records/records_json.hpp"

namespace corvane::desktop {

struct AppError {
    enum class Kind : std::uint8_t {
        invalid_path, scan_not_found, scan_not_ready, invalid_node, unsafe_path, io, trash, internal, too_large
    };
    Kind kind = Kind::internal;
    // The scan id for scan_not_found and scan_not_ready, the message text for all other kinds.
    std::string content;

    static AppError invalid_path(std::string message) { return {Kind::invalid_path, std::move(message)}; }
    static AppError scan_not_found(std::string scan_id) { return {Kind::scan_not_found, std::move(scan_id)}; }
    static AppError scan_not_ready(std::string scan_id) { return {Kind::scan_not_ready, std::move(scan_id)}; }
    static AppError invalid_node(std::uint32_t id);
    static AppError unsafe_path(std::string message) { return {Kind::unsafe_path, std::move(message)}; }
    static AppError io(std::string message) { return {Kind::io, std::move(message)}; }
    static AppError trash(std::string message) { return {Kind::trash, std::move(message)}; }
    static AppError poisoned_lock();
    // A query's refusal: invalidNode, tooLarge (an answer past its bound), or io.
    static AppError of_query(const EngineError& error);

    friend bool operator==(const AppError&, const AppError&) = default;
};

// "invalidPath", "scanNotFound", ...
std::string_view to_string(AppError::Kind kind);
void write(json::Writer& w, const AppError& error);
std::string to_json(const AppError& error);

}  // namespace corvane::desktop

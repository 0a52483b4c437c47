// Scan events as JSON lines on standard output, one compact object per event, written as they
// happen through one reused buffer.
#pragma once

#include <chrono>
#include <cstdint>

#include <string>

#include "core/records/event_json.hpp"
#include "core/walk/walker.hpp"

namespace corvane::cli {

class JsonLineEvents {
public:
    JsonLineEvents();
    void write(const ScanEvent& event);

private:
    json::EventText text_;
    std::string line_;  // reused for every event
    std::uint32_t written_ = 0;
    std::chrono::steady_clock::time_point last_flush_;
};

}  // namespace corvane::cli

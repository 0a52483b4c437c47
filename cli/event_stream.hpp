// Scan events as JSON lines on standard output, one compact object per event, written as they
// happen through one reused buffer.
#pragma once

#include <chrono>
#include <cstdint>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "core/walker.hpp"

namespace corvane::cli {

class EventStream {
public:
    EventStream();
    void write(const ScanEvent& event);

private:
    rapidjson::StringBuffer buffer_;
    rapidjson::Writer<rapidjson::StringBuffer> writer_;
    std::uint32_t written_ = 0;
    std::chrono::steady_clock::time_point last_flush_;
};

}  // namespace corvane::cli

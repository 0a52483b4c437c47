#include "cli/json_line_events.hpp"

#include <string_view>

#include "cli/stdout_buffer.hpp"

namespace corvane::cli {
namespace {

// Events pile up in standard output's large buffer; a reader following the stream live still
// gets them at least this often. The clock is read only every so many events.
constexpr auto flush_interval = std::chrono::milliseconds(100);
constexpr std::uint32_t clock_every = 256;

// The first and the last event leave at once.
bool is_edge(const ScanEvent& event) {
    return std::holds_alternative<event::Started>(event) || std::holds_alternative<event::Completed>(event) ||
           std::holds_alternative<event::Cancelled>(event);
}

}  // namespace

JsonLineEvents::JsonLineEvents() : last_flush_(std::chrono::steady_clock::now()) {}

void JsonLineEvents::write(const ScanEvent& event) {
    line_.clear();
    text_.append(event, line_);
    line_ += '\n';
    write_stdout(line_);

    if (is_edge(event) || ++written_ % clock_every == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (is_edge(event) || now - last_flush_ >= flush_interval) {
            flush_stdout();
            last_flush_ = now;
        }
    }
}

}  // namespace corvane::cli

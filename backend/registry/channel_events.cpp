#include "backend/registry/channel_events.hpp"

#include <string_view>
#include <type_traits>
#include <variant>

#include "core/records/text.hpp"

namespace corvane::desktop {
namespace {

bool is_final(const ScanEvent& event) {
    return std::holds_alternative<event::Completed>(event) || std::holds_alternative<event::Cancelled>(event);
}

// Paths that are not valid text cannot travel in a message; such events are dropped (progress
// events by the writer itself, which checks as it writes). The final events are always sent
// (their root path written with U+FFFD where needed): without them the page would wait for the
// scan's end forever.
bool writable(const ScanEvent& event) {
    return std::visit(
        [](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, event::Started>) return is_valid_utf8(e.root);
            else if constexpr (std::is_same_v<E, event::Error>) return is_valid_utf8(e.path);
            else return true;
        },
        event);
}

// Writes the event into `line`; false when it cannot travel.
bool write_line(json::EventText& text, const ScanEvent& event, std::string& line) {
    line.clear();
    if (const auto* progress = std::get_if<event::Progress>(&event)) return text.append_progress(*progress, line);
    if (!writable(event)) return false;
    text.append(event, line);
    return true;
}

}  // namespace

ChannelEvents::ChannelEvents(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}

void ChannelEvents::on_event(const ScanEvent& event) {
    if (!write_line(text_, event, line_)) return;
    if (is_final(event)) {
        final_event_ = line_;
        return;
    }
    if (channel_) {
        (void)channel_->post(line_);
    }
}

void ChannelEvents::post_final() {
    if (final_event_.empty() || !channel_) return;
    (void)channel_->post(final_event_);  // a page that has gone does not matter to the scan
    final_event_.clear();
}

void ChannelEvents::post_line(std::string_view json_line) {
    if (channel_) (void)channel_->post(json_line);
}

}  // namespace corvane::desktop

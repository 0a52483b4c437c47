#include "desktop/registry/event_stream.hpp"

#include <string_view>
#include <type_traits>
#include <variant>

#include "core/text.hpp"

namespace corvane::desktop {
namespace {

bool is_final(const ScanEvent& event) {
    return std::holds_alternative<event::Completed>(event) || std::holds_alternative<event::Cancelled>(event);
}

// Paths that are not valid text cannot travel in a progress message; such events are dropped.
// The final events are always sent (their root path written with U+FFFD where needed): without
// them the page would wait for the scan's end forever.
bool writable(const ScanEvent& event) {
    return std::visit(
        [](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, event::Started>) return is_valid_utf8(e.root);
            else if constexpr (std::is_same_v<E, event::Progress>) return is_valid_utf8(e.current_path);
            else if constexpr (std::is_same_v<E, event::Error>) return is_valid_utf8(e.path);
            else return true;
        },
        event);
}

}  // namespace

EventStream::EventStream(std::shared_ptr<Channel> channel) : channel_(std::move(channel)), writer_(buffer_) {}

void EventStream::on_event(const ScanEvent& event) {
    if (!writable(event)) return;
    buffer_.Clear();
    writer_.Reset(buffer_);
    json::write(writer_, event);
    if (is_final(event)) {
        final_event_.assign(buffer_.GetString(), buffer_.GetSize());
        return;
    }
    post_buffer();
}

void EventStream::post_final() {
    if (final_event_.empty() || !channel_) return;
    (void)channel_->post(final_event_);  // a page that has gone does not matter to the scan
    final_event_.clear();
}

void EventStream::post_buffer() {
    if (!channel_) return;
    (void)channel_->post(std::string_view(buffer_.GetString(), buffer_.GetSize()));
}

}  // namespace corvane::desktop

// The backend's progress sink: writes every event of a walk as compact JSON and posts it on the
// page's channel. The final event ("completed" or "cancelled") is kept back until the worker has
// stored the scan's outcome, so that the page never asks for results the registry does not hold.
#pragma once

#include <memory>
#include <string>

#include "core/records/event_json.hpp"
#include "core/walk/walker.hpp"
#include "backend/registry/channel.hpp"

namespace corvane::desktop {

class ChannelEvents {
public:
    explicit ChannelEvents(std::shared_ptr<Channel> channel);
    ChannelEvents(const ChannelEvents&) = delete;
    ChannelEvents& operator=(const ChannelEvents&) = delete;

    // Called by the walker on the worker thread, once per event, in order.
    void on_event(const ScanEvent& event);
    // Posts the final event kept back by on_event, if any.
    void post_final();
    // Posts a message of the backend's own after the walk's events (a saved scan's outcome).
    void post_line(std::string_view json_line);

private:
    std::shared_ptr<Channel> channel_;
    json::EventText text_;
    std::string line_;  // reused for every event
    std::string final_event_;
};

}  // namespace corvane::desktop

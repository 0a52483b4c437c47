// The page's message channels. The backend posts JSON texts from its worker threads; the main
// thread delivers each channel's queue in batches, one script call per batch and at most one
// every 16 ms unless the queue is full (then at once). Up to two batches are in flight: the next one is on its way while the page still
// works on the last, so neither the page nor the posting worker waits out a round trip. While
// both are in flight the queue keeps filling, so a page that falls behind gets larger batches.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <webkit/webkit.h>

#include "backend/registry/channel.hpp"
#include "desktop/shell/channels/channel_queue.hpp"

namespace corvane::shell {

class ChannelHub {
public:
    // What a channel holds before a posting worker has to wait.
    static constexpr ChannelQueue::Limits kLimits{.messages = 8192, .bytes = std::size_t{4} << 20};
    static constexpr std::chrono::milliseconds kInterval{16};
    // Batches handed to the page whose reply has not come back yet.
    static constexpr int kMaxInFlight = 2;

    explicit ChannelHub(WebKitWebView* view);
    ChannelHub(const ChannelHub&) = delete;
    ChannelHub& operator=(const ChannelHub&) = delete;

    // The channel for the value the page passed as "progress_channel" (the id that its
    // createChannel returned). Safe to call from any thread.
    std::expected<std::shared_ptr<desktop::Channel>, std::string> open(const rapidjson::Value& id);

    // The page was replaced or its process ended: its channels drop every later post.
    // Main thread only.
    void close_all();
    // The view is being destroyed: close every channel and deliver nothing more.
    void detach_view();

    struct Entry;

private:
    void schedule(const std::shared_ptr<Entry>& entry);
    void deliver(const std::shared_ptr<Entry>& entry);
    void delivered(const std::shared_ptr<Entry>& entry, bool page_took_it);

    WebKitWebView* view_;
    std::mutex mutex_;
    std::uint64_t page_generation_ = 0;
    std::vector<std::weak_ptr<Entry>> entries_;
};

}  // namespace corvane::shell

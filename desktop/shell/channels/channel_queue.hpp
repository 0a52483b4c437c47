// The buffer between a scan worker posting messages and the main thread delivering them to the
// page. The pending messages are kept as one text of JSON lines (each message on a line of its
// own) that the posting thread extends as it posts, so a batch leaves as it stands: no allocation
// per message, and no copy or join on the main thread. Lines let the page find each message with
// a plain search for the next line break and read only the messages it needs.
//
// Bounded: a worker that gets too far ahead (too many messages or bytes pending) waits until the
// page has taken a batch, so a scan of millions of entries moves at the page's pace and memory
// stays flat. When the page falls behind, what waits grows into one larger batch, up to the bound.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace corvane::shell {

class ChannelQueue {
public:
    struct Limits {
        std::size_t messages = 0;  // pending messages before a poster waits
        std::size_t bytes = 0;     // pending text before a poster waits
    };

    // The messages taken in one go: `text` is "m1\nm2\n...\nmN" (empty when nothing was pending).
    struct Batch {
        std::string text;
        std::size_t messages = 0;
    };

    // `wake` is called on the posting thread, outside the lock, when a message arrives while no
    // delivery is scheduled; the owner then arranges a delivery (take_batch, finish_delivery).
    ChannelQueue(Limits limits, std::function<void()> wake);

    // Queues one message, waiting while the queue is at its bound. A message is one compact JSON
    // value (no line break), written by the backend itself; it is not checked here. False once
    // closed.
    bool post(std::string_view message);

    // Takes every pending message, oldest first, and lets waiting posters go on. Owner only.
    Batch take_batch();

    // After a batch was delivered: true when more messages are pending (deliver again),
    // false when the queue went idle (the next post wakes the owner again).
    bool finish_delivery();

    // True when the pending messages have reached the bound, so the next post waits.
    bool at_bound() const;

    // Drops what is pending and refuses later posts; waiting posters return false.
    void close();
    bool closed() const;

private:
    bool full() const;

    const Limits limits_;
    const std::function<void()> wake_;
    mutable std::mutex mutex_;
    std::condition_variable space_;
    std::string pending_;  // "m1\nm2" while messages wait, empty otherwise
    std::size_t count_ = 0;
    bool delivery_scheduled_ = false;
    bool closed_ = false;
    std::size_t last_batch_size_ = 0;  // owner only: the room made for the next batch
};

}  // namespace corvane::shell

// The buffer between a scan worker posting messages and the main thread delivering them to the
// page. Bounded: a worker that gets too far ahead waits until the page has taken a batch, so a
// scan of millions of entries moves at the page's pace and memory stays flat.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::shell {

class ChannelQueue {
public:
    // `wake` is called on the posting thread, outside the lock, when a message arrives while no
    // delivery is scheduled; the owner then arranges a delivery (take_batch, finish_delivery).
    ChannelQueue(std::size_t capacity, std::function<void()> wake);

    // Queues one message, waiting while `capacity` messages are pending. False once closed.
    bool post(std::string_view message);

    // Takes every pending message, oldest first, and lets waiting posters go on.
    std::vector<std::string> take_batch();

    // After a batch was delivered: true when more messages are pending (deliver again),
    // false when the queue went idle (the next post wakes the owner again).
    bool finish_delivery();

    // Drops what is pending and refuses later posts; waiting posters return false.
    void close();
    bool closed() const;

private:
    const std::size_t capacity_;
    const std::function<void()> wake_;
    mutable std::mutex mutex_;
    std::condition_variable space_;
    std::deque<std::string> pending_;
    bool delivery_scheduled_ = false;
    bool closed_ = false;
};

}  // namespace corvane::shell

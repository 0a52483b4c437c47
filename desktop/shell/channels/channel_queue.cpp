#include "desktop/shell/channels/channel_queue.hpp"

#include <algorithm>
#include <utility>

namespace corvane::shell {

ChannelQueue::ChannelQueue(Limits limits, std::function<void()> wake)
    : limits_{std::max<std::size_t>(limits.messages, 1), std::max<std::size_t>(limits.bytes, 1)},
      wake_(std::move(wake)) {}

// An empty queue always takes the next message, however large, so no message can wait forever.
bool ChannelQueue::full() const {
    return count_ > 0 && (count_ >= limits_.messages || pending_.size() >= limits_.bytes);
}

bool ChannelQueue::post(std::string_view message) {
    bool wake = false;
    {
        std::unique_lock lock(mutex_);
        space_.wait(lock, [this] { return closed_ || !full(); });
        if (closed_) {
            return false;
        }
        if (count_ > 0) {
            pending_ += '\n';
        }
        pending_ += message;
        ++count_;
        wake = !delivery_scheduled_;
        delivery_scheduled_ = true;
    }
    if (wake) {
        wake_();
    }
    return true;
}

ChannelQueue::Batch ChannelQueue::take_batch() {
    // Room for the next batch is made before taking the lock, sized like the last one, so the
    // posting thread seldom has to grow the text while it holds the lock.
    std::string next;
    next.reserve(std::min(last_batch_size_, limits_.bytes));
    Batch batch;
    {
        std::lock_guard lock(mutex_);
        batch.text = std::exchange(pending_, std::move(next));
        batch.messages = std::exchange(count_, 0);
    }
    space_.notify_all();
    if (batch.messages > 0) {
        last_batch_size_ = batch.text.size();
    }
    return batch;
}

bool ChannelQueue::finish_delivery() {
    std::lock_guard lock(mutex_);
    if (count_ == 0 || closed_) {
        delivery_scheduled_ = false;
        return false;
    }
    return true;
}

void ChannelQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        pending_ = std::string();
        count_ = 0;
    }
    space_.notify_all();
}

bool ChannelQueue::at_bound() const {
    std::lock_guard lock(mutex_);
    return full();
}

bool ChannelQueue::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace corvane::shell

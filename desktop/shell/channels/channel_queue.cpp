#include "desktop/shell/channels/channel_queue.hpp"

namespace corvane::shell {

ChannelQueue::ChannelQueue(std::size_t capacity, std::function<void()> wake)
    : capacity_(capacity > 0 ? capacity : 1), wake_(std::move(wake)) {}

bool ChannelQueue::post(std::string_view message) {
    bool wake = false;
    {
        std::unique_lock lock(mutex_);
        space_.wait(lock, [this] { return closed_ || pending_.size() < capacity_; });
        if (closed_) {
            return false;
        }
        pending_.emplace_back(message);
        wake = !delivery_scheduled_;
        delivery_scheduled_ = true;
    }
    if (wake) {
        wake_();
    }
    return true;
}

std::vector<std::string> ChannelQueue::take_batch() {
    std::vector<std::string> batch;
    {
        std::lock_guard lock(mutex_);
        batch.reserve(pending_.size());
        for (auto& message : pending_) {
            batch.push_back(std::move(message));
        }
        pending_.clear();
    }
    space_.notify_all();
    return batch;
}

bool ChannelQueue::finish_delivery() {
    std::lock_guard lock(mutex_);
    if (pending_.empty() || closed_) {
        delivery_scheduled_ = false;
        return false;
    }
    return true;
}

void ChannelQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        pending_.clear();
    }
    space_.notify_all();
}

bool ChannelQueue::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace corvane::shell

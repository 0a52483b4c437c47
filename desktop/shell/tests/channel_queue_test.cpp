/*
 * Pins down how ChannelQueue hands messages from posting threads to one owner. The constructor
 * takes the number of messages that may wait and a callback that wakes the owner. The owner then
 * takes a batch and calls finish_delivery, whose answer tells whether more is waiting. The
 * threaded tests declare the worker after the queue, so it is joined before the queue is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "desktop/shell/channels/channel_queue.hpp"

namespace corvane::shell {
namespace {

using namespace std::chrono_literals;

TEST(ChannelQueue, DeliversInPostedOrderInBatches) {
    int wakes = 0;
    ChannelQueue queue(100, [&] { ++wakes; });
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(queue.post(std::to_string(i)));
    }
    // One wake for the whole burst: the owner schedules one delivery.
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(queue.take_batch(), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    ASSERT_TRUE(queue.post("5"));
    EXPECT_EQ(wakes, 1) << "a delivery is still scheduled";
    // True because "5" arrived after the batch was taken: the owner must deliver once more, as no
    // new wake was sent for it.
    EXPECT_TRUE(queue.finish_delivery());
    EXPECT_EQ(queue.take_batch(), (std::vector<std::string>{"5"}));
    EXPECT_FALSE(queue.finish_delivery());
    ASSERT_TRUE(queue.post("6"));
    EXPECT_EQ(wakes, 2) << "an idle queue wakes its owner again";
}

TEST(ChannelQueue, AWorkerTooFarAheadWaitsForTheNextBatch) {
    ChannelQueue queue(3, [] {});
    std::atomic<int> posted = 0;
    // posted goes up only after a post returns, so it stays at 3 while the fourth post waits.
    std::jthread worker([&] {
        for (int i = 0; i < 6; ++i) {
            queue.post(std::to_string(i));
            ++posted;
        }
    });
    while (posted < 3) {
        std::this_thread::sleep_for(1ms);
    }
    // Gives the worker time to go past the limit if nothing held it back.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(posted, 3) << "the fourth post must wait while three are pending";

    std::vector<std::string> received;
    while (received.size() < 6) {
        for (auto& m : queue.take_batch()) {
            received.push_back(std::move(m));
        }
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(received, (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
}

TEST(ChannelQueue, AClosedChannelDropsPostsAndReleasesAWaitingWorker) {
    ChannelQueue queue(1, [] {});
    ASSERT_TRUE(queue.post("kept until closed"));
    // Starts as true so that only a refused post can make it false.
    std::atomic<bool> blocked_result = true;
    std::jthread worker([&] { blocked_result = queue.post("waits for room"); });
    std::this_thread::sleep_for(30ms);
    // The result is the same if the worker is late and posts after the close.
    queue.close();
    worker.join();
    EXPECT_FALSE(blocked_result);
    EXPECT_FALSE(queue.post("after close"));
    EXPECT_TRUE(queue.take_batch().empty());
    EXPECT_FALSE(queue.finish_delivery());
    EXPECT_TRUE(queue.closed());
}

TEST(ChannelQueue, ManyMessagesFromAWorkerArriveCompleteAndInOrder) {
    std::atomic<int> wakes = 0;
    ChannelQueue queue(64, [&] { ++wakes; });
    constexpr int kCount = 20'000;
    std::jthread worker([&] {
        for (int i = 0; i < kCount; ++i) {
            queue.post(std::to_string(i));
        }
    });
    int next = 0;
    std::size_t largest_batch = 0;
    while (next < kCount) {
        auto batch = queue.take_batch();
        largest_batch = std::max(largest_batch, batch.size());
        for (const auto& m : batch) {
            // A lost, repeated or reordered message would break the count here.
            ASSERT_EQ(m, std::to_string(next));
            ++next;
        }
        queue.finish_delivery();
    }
    EXPECT_LE(largest_batch, 64u);
}

}  // namespace
}  // namespace corvane::shell

/*
 * Drives a ChannelQueue with the test's thread as its owner and a worker thread as the poster
 * wherever a post may have to wait. The wake callbacks only count or do nothing, so the tests call
 * take_batch and finish_delivery themselves. Batch texts are split back into messages to check
 * that order and content survive.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "desktop/shell/channels/channel_queue.hpp"

namespace corvane::shell {
namespace {

using namespace std::chrono_literals;

// Bounds that the single-threaded test stays under: a post that had to wait there would hang, as
// no other thread takes batches.
constexpr ChannelQueue::Limits kRoomy{.messages = 100, .bytes = 1 << 20};

// The messages of a batch's text, one per line.
std::vector<std::string> messages_of(const ChannelQueue::Batch& batch) {
    std::vector<std::string> out;
    // Emptiness is told by the count, since splitting an empty text would yield one empty message.
    if (batch.messages == 0) {
        EXPECT_EQ(batch.text, "");
        return out;
    }
    std::string_view rest(batch.text);
    // Each pass cuts one line off the front: "0\n1" gives "0" here, and the tail "1", which has no
    // break after it, is added after the loop.
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
        out.emplace_back(rest.substr(0, end));
    }
    out.emplace_back(rest);
    EXPECT_EQ(out.size(), batch.messages);
    return out;
}

TEST(ChannelQueue, DeliversInPostedOrderInBatchesOfJsonLines) {
    int wakes = 0;
    ChannelQueue queue(kRoomy, [&] { ++wakes; });
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(queue.post(std::to_string(i)));
    }
    // One wake for the whole burst: the owner schedules one delivery.
    EXPECT_EQ(wakes, 1);
    EXPECT_FALSE(queue.at_bound());
    auto first = queue.take_batch();
    EXPECT_EQ(first.text, "0\n1\n2\n3\n4");
    EXPECT_EQ(first.messages, 5u);
    // Posted between take_batch and finish_delivery, while the queue still counts the delivery as
    // scheduled.
    ASSERT_TRUE(queue.post(R"({"type":"started","root":"/r"})"));
    EXPECT_EQ(wakes, 1) << "a delivery is still scheduled";
    EXPECT_TRUE(queue.finish_delivery());
    EXPECT_EQ(queue.take_batch().text, R"({"type":"started","root":"/r"})");
    EXPECT_EQ(queue.take_batch().messages, 0u) << "nothing is left";
    // Finding nothing pending clears the scheduled mark, which is what lets the next post wake the
    // owner.
    EXPECT_FALSE(queue.finish_delivery());
    ASSERT_TRUE(queue.post("6"));
    EXPECT_EQ(wakes, 2) << "an idle queue wakes its owner again";
}

// Memory stays bounded when the page stops reading: a poster waits at either bound until the
// owner takes a batch, and nothing is lost or reordered on the way.
TEST(ChannelQueue, APosterWaitsAtEitherBoundUntilTheNextBatch) {
    struct Case {
        const char* name;
        ChannelQueue::Limits limits;
        std::string message;
        // The bound is tested before a message is added, so the last accepted post may overshoot
        // it: with a bound of 8 bytes, 4 pending bytes still let a second post in.
        int accepted_before_waiting;
    };
    const Case cases[] = {
        {"message bound", {.messages = 3, .bytes = 1 << 20}, "m", 3},
        // "aaaa" then "\naaaa": nine bytes pending reach the bound of eight.
        {"byte bound", {.messages = 100, .bytes = 8}, "aaaa", 2},
        // An empty queue takes a message larger than the bound, so it can never wait forever.
        {"one message over the byte bound", {.messages = 100, .bytes = 4}, "aaaaaaaa", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelQueue queue(c.limits, [] {});
        constexpr int kPosts = 6;
        std::atomic<int> posted = 0;
        // Declared after the queue and the counter, so it is joined before either is destroyed.
        std::jthread worker([&] {
            for (int i = 0; i < kPosts; ++i) {
                queue.post(c.message);
                ++posted;
            }
        });
        while (posted < c.accepted_before_waiting) {
            std::this_thread::sleep_for(1ms);
        }
        // A poster that failed to wait would raise the count during this pause.
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(posted, c.accepted_before_waiting) << "the next post must wait for room";
        EXPECT_TRUE(queue.at_bound());

        std::vector<std::string> received;
        // With the message bound of three, the first take yields three messages and later ones the
        // rest; a take that finds nothing adds nothing.
        while (received.size() < kPosts) {
            for (auto& m : messages_of(queue.take_batch())) {
                received.push_back(std::move(m));
            }
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(received, std::vector<std::string>(kPosts, c.message));
    }
}

TEST(ChannelQueue, AClosedChannelDropsPostsAndReleasesAWaitingWorker) {
    ChannelQueue queue({.messages = 1, .bytes = 1 << 20}, [] {});
    ASSERT_TRUE(queue.post("1"));
    // Starts true, so only a post that returned false can satisfy the check below.
    std::atomic<bool> blocked_result = true;
    std::jthread worker([&] { blocked_result = queue.post("2"); });
    // Gives the worker time to block inside post; if it comes later, the closed queue refuses its
    // post just the same.
    std::this_thread::sleep_for(30ms);
    queue.close();
    worker.join();
    EXPECT_FALSE(blocked_result);
    EXPECT_FALSE(queue.post("3"));
    EXPECT_EQ(queue.take_batch().messages, 0u);
    EXPECT_FALSE(queue.finish_delivery());
    EXPECT_TRUE(queue.closed());
}

TEST(ChannelQueue, ManyMessagesFromAWorkerArriveCompleteAndInOrder) {
    std::atomic<int> wakes = 0;
    ChannelQueue queue({.messages = 64, .bytes = 1 << 20}, [&] { ++wakes; });
    constexpr int kCount = 20'000;
    std::jthread worker([&] {
        for (int i = 0; i < kCount; ++i) {
            queue.post(std::to_string(i));
        }
    });
    int next = 0;
    std::size_t largest_batch = 0;
    // The owner polls instead of waiting for a wake, and each take makes room for a waiting
    // worker.
    while (next < kCount) {
        auto batch = queue.take_batch();
        largest_batch = std::max(largest_batch, batch.messages);
        for (const auto& m : messages_of(batch)) {
            ASSERT_EQ(m, std::to_string(next));
            ++next;
        }
        queue.finish_delivery();
    }
    // A post waits at 64 pending messages and a take empties the queue, so no batch can be larger.
    // The byte bound plays no part: 64 numbers of at most five digits with their breaks come to
    // 383 bytes.
    EXPECT_LE(largest_batch, 64u);
}

}  // namespace
}  // namespace corvane::shell

/*
 * Feeds ChannelEvents hand-made events and checks which messages reach a test channel, in what
 * order and with what text. No walk or registry takes part, so each test calls post_final itself,
 * after the last event, where the worker would.
 */
#include "backend/registry/channel_events.hpp"

#include <gtest/gtest.h>

#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

TEST(ChannelEvents, PostsEachEventAndKeepsTheFinalOneBack) {
    auto channel = std::make_shared<RecordingChannel>();
    ChannelEvents stream(channel);
    ScanSummary summary;
    summary.root = "/r";
    stream.on_event(event::Started{"/r"});
    stream.on_event(event::Progress{1, 10, "/r/a"});
    stream.on_event(event::Error{"/r/b", "Permission denied (os error 13)"});
    stream.on_event(event::Completed{summary});
    EXPECT_EQ(channel->messages().size(), 3u) << "the final event waits for the worker";
    stream.post_final();
    const auto messages = channel->messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], R"({"type":"started","root":"/r"})");
    EXPECT_EQ(messages[1], R"({"type":"progress","entriesScanned":1,"bytesScanned":10,"currentPath":"/r/a"})");
    // This JSON contains a parenthesis followed by a quote, which would end a plain raw string,
    // hence the j delimiter.
    EXPECT_EQ(messages[2], R"j({"type":"error","path":"/r/b","message":"Permission denied (os error 13)"})j");
    EXPECT_EQ(type_of(messages[3]), "completed");
    // The first call cleared the kept text, so this one finds it empty and posts nothing.
    stream.post_final();
    EXPECT_EQ(channel->messages().size(), 4u) << "posted once";
}

TEST(ChannelEvents, DropsProgressWhosePathIsNotTextButAlwaysSendsTheEnd) {
    auto channel = std::make_shared<RecordingChannel>();
    ChannelEvents stream(channel);
    ScanSummary summary;
    // The byte 0xFF never occurs in valid UTF-8, so every path below this root is unwritable. Of
    // the six events, only the progress for "/r/ok" and the final one arrive.
    summary.root = "/r\xff";
    summary.cancelled = true;
    stream.on_event(event::Started{"/r\xff"});
    stream.on_event(event::Progress{1, 1, "/r\xff/a"});
    stream.on_event(event::Error{"/r\xff/b", "Permission denied (os error 13)"});
    stream.on_event(event::Progress{2, 1, "/r/ok"});
    stream.on_event(event::Progress{3, 1, "/r/\xfe"});  // a valid folder, a name that is not text
    stream.on_event(event::Cancelled{summary});
    stream.post_final();
    const auto messages = channel->messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(type_of(messages[0]), "progress");
    const auto end = parse(messages[1]);
    EXPECT_STREQ(end["type"].GetString(), "cancelled");
    // The single bad byte became U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_STREQ(end["summary"]["root"].GetString(), "/r\xEF\xBF\xBD");
}

TEST(ChannelEvents, IgnoresAChannelThatFails) {
    auto channel = std::make_shared<FailingChannel>();
    ChannelEvents stream(channel);
    ScanSummary summary;
    stream.on_event(event::Started{"/r"});
    stream.on_event(event::Completed{summary});
    stream.post_final();
    // One post for the started event and one from post_final: a failed post neither stops the
    // later one nor is tried again.
    EXPECT_EQ(channel->posts(), 2);
}

}  // namespace
}  // namespace corvane::desktop::testing

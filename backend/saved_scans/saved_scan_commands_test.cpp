// Saved scans through the dispatcher: a finished scan is saved after its final event, listed,
// opened as a scan that refuses item actions, forgotten; a refresh updates the saved scan; a save
// that fails is told on the channel and changes nothing else.
#include <gtest/gtest.h>

#include <thread>

#include "backend/saved_scans/saved_scan_store.hpp"
#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

// Waits for the message that tells how the save went ("saved" or "saveFailed").
rapidjson::Document save_outcome(const RecordingChannel& channel) {
    for (int i = 0; i < 3000; ++i) {
        for (const std::string& message : channel.messages()) {
            const std::string type = type_of(message);
            if (type == "saved" || type == "saveFailed") return parse(message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "no save outcome";
    return parse("{}");
}

struct SavingBackend {
    TempDir cache;
    Backend backend;
    explicit SavingBackend(const fs::path& folder = {}) {
        backend.state->saved_scans = std::make_shared<SavedScanStore>(folder.empty() ? cache / "scans" : folder,
                                                                      Retention{}, [](std::string_view) {});
    }
    // Scans `root` and waits until its save is over; answers the scan id and the outcome.
    std::pair<std::string, rapidjson::Document> scan(const fs::path& root) {
        auto channel = std::make_shared<RecordingChannel>();
        std::string scan_id = backend.start(root, channel);
        EXPECT_TRUE(channel->wait_for_end());
        return {scan_id, save_outcome(*channel)};
    }
    rapidjson::Document list() const {
        const CommandResult listed = backend.call("list_saved_scans", "{}");
        EXPECT_EQ(listed.kind, CommandResult::Kind::ok) << listed.body;
        return parse(listed.body);
    }
};

TEST(SavedScanCommands, AFinishedScanIsSavedListedAndOpensWithTheSameSummary) {
    SavingBackend saving;
    write_file(saving.cache / "tree" / "a.txt", "hello");
    write_file(saving.cache / "tree" / "sub" / "b.bin", std::string(300, 'x'));
    const auto [scan_id, outcome] = saving.scan(saving.cache / "tree");
    ASSERT_STREQ(outcome["type"].GetString(), "saved");
    const std::string saved_id = outcome["savedId"].GetString();

    const rapidjson::Document listed = saving.list();
    ASSERT_EQ(listed.Size(), 1u);
    EXPECT_EQ(listed[0]["id"].GetString(), saved_id);
    EXPECT_EQ(listed[0]["root"].GetString(), canonical_text(saving.cache / "tree"));
    EXPECT_EQ(std::string(listed[0]["savedAt"].GetString()).size(), 20u) << listed[0]["savedAt"].GetString();
    EXPECT_EQ(listed[0]["summary"]["totalLogicalBytes"].GetUint64(), 305u);

    auto channel = std::make_shared<RecordingChannel>();
    const int id = saving.backend.channels.add(channel);
    const CommandResult opened = saving.backend.call(
        "open_saved_scan", R"({"saved_id":")" + saved_id + R"(","progress_channel":)" + std::to_string(id) + "}");
    ASSERT_EQ(opened.kind, CommandResult::Kind::ok) << opened.body;
    ASSERT_TRUE(channel->wait_for_end());
    const std::string opened_id = parse(opened.body)["scanId"].GetString();
    const auto summary = [&](const std::string& scan) {
        return parse(saving.backend.call("get_scan_summary", R"({"scan_id":")" + scan + R"("})").body);
    };
    rapidjson::Document walked = summary(scan_id), read = summary(opened_id);
    EXPECT_EQ(walked["summary"], read["summary"]);
    const CommandResult reveal = saving.backend.call("reveal_item", R"({"scan_id":")" + opened_id + R"(","node_id":1})");
    EXPECT_EQ(reveal.kind, CommandResult::Kind::error) << "a saved scan's items are not acted on";
    EXPECT_NE(reveal.body.find("scan file"), std::string::npos) << reveal.body;
    // A scan read from a saved scan is not saved again.
    EXPECT_EQ(saving.list().Size(), 1u);

    EXPECT_EQ(saving.backend.call("forget_saved_scan", R"({"saved_id":")" + saved_id + R"("})").body, "null");
    EXPECT_EQ(saving.list().Size(), 0u);
}

TEST(SavedScanCommands, UnknownIdsAnswerScanNotFound) {
    SavingBackend saving;
    for (const char* command : {"open_saved_scan", "forget_saved_scan"})
        for (const char* id : {"../../etc/passwd", "00000000-0000-4000-8000-000000000000", ""}) {
            const CommandResult result =
                saving.backend.call(command, std::string(R"({"saved_id":)") + json_string(id) + "}");
            EXPECT_EQ(result.kind, CommandResult::Kind::error) << command << " " << id;
            EXPECT_EQ(result.body, R"({"kind":"scanNotFound","message":{"scan_id":)" + json_string(id) + "}}");
        }
    EXPECT_EQ(saving.backend.call("open_saved_scan", "{}").body, "command open_saved_scan missing required key saved_id");
    // Without a store nothing is listed and nothing found.
    Backend plain;
    EXPECT_EQ(plain.call("list_saved_scans", "{}").body, "[]");
}

TEST(SavedScanCommands, ARefreshUpdatesItsRootsSavedScan) {
    SavingBackend saving;
    write_file(saving.cache / "tree" / "sub" / "a", "12345");
    const auto [scan_id, outcome] = saving.scan(saving.cache / "tree");
    const std::string saved_id = outcome["savedId"].GetString();
    write_file(saving.cache / "tree" / "sub" / "more", std::string(1000, 'm'));
    const rapidjson::Document children =
        parse(saving.backend.call("get_children", R"({"scan_id":")" + scan_id +
                                                      R"(","sort":{"by":"name","direction":"asc"},"offset":0,"limit":10})")
                  .body);
    const std::uint32_t sub = children["items"][0]["id"].GetUint();
    auto channel = std::make_shared<RecordingChannel>();
    const int id = saving.backend.channels.add(channel);
    const CommandResult refreshed = saving.backend.call(
        "refresh_folder", R"({"scan_id":")" + scan_id + R"(","node_id":)" + std::to_string(sub) +
                              R"(,"progress_channel":)" + std::to_string(id) + "}");
    ASSERT_EQ(refreshed.kind, CommandResult::Kind::ok) << refreshed.body;
    const rapidjson::Document after = save_outcome(*channel);
    EXPECT_EQ(after["savedId"].GetString(), saved_id) << "the same saved scan, updated";
    const rapidjson::Document listed = saving.list();
    ASSERT_EQ(listed.Size(), 1u);
    EXPECT_EQ(listed[0]["summary"]["totalLogicalBytes"].GetUint64(), 1005u);
}

TEST(SavedScanCommands, ASaveThatFailsIsToldAndTheScanStaysUsable) {
    TempDir elsewhere;
    write_file(elsewhere / "blocked", "a file where the folder should be");
    SavingBackend saving(elsewhere / "blocked" / "scans");
    write_file(saving.cache / "tree" / "a", "x");
    const auto [scan_id, outcome] = saving.scan(saving.cache / "tree");
    ASSERT_STREQ(outcome["type"].GetString(), "saveFailed");
    EXPECT_NE(std::string(outcome["message"].GetString()).find("cannot make the folder"), std::string::npos);
    const rapidjson::Document status =
        parse(saving.backend.call("get_scan_summary", R"({"scan_id":")" + scan_id + R"("})").body);
    EXPECT_STREQ(status["status"].GetString(), "complete");
    EXPECT_EQ(saving.list().Size(), 0u);
}

}  // namespace
}  // namespace corvane::desktop::testing

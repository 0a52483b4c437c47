// Saved scans through the dispatcher: a finished scan is saved after its final event, listed,
// opened as a scan that refuses item actions, forgotten; a refresh updates the saved scan; a save
// that fails is told on the channel and changes nothing else.
#include <gtest/gtest.h>

#include <thread>

#include "core/walk/walker.hpp"
#include "backend/saved_scans/saved_scan_store.hpp"
#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

// Waits for the message that tells how the save went ("saved" or "saveFailed").
rapidjson::Document save_outcome(const RecordingChannel& channel) {
    // At least 3000 sleeps of 10 ms, about 30 seconds, pass before this gives up. The save follows
    // the scan's final event, so waiting for that event alone would be too early.
    for (int i = 0; i < 3000; ++i) {
        // Each round reads the messages from the start again, so an outcome that arrived before
        // the call is found too; the first one wins.
        for (const std::string& message : channel.messages()) {
            const std::string type = type_of(message);
            if (type == "saved" || type == "saveFailed") return parse(message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "no save outcome";
    // ADD_FAILURE records the failure without leaving the function, so a value must still be
    // returned.
    return parse("{}");
}

// A backend with a saved scan store of its own. `cache` is declared before `backend`, so it is
// constructed first and destroyed last: the folder object outlives the store that points into it.
struct SavingBackend {
    TempDir cache;
    Backend backend;
    explicit SavingBackend(const fs::path& folder = {}) {
        // The store splits this path into parent and name, and the folder is made by the first
        // save. The default retention (5 per root, 2 GiB) is far above what these tests write, so
        // no saved scan disappears through it. The empty log keeps skipped files out of the test
        // output.
        backend.state->saved_scans = std::make_shared<SavedScanStore>(folder.empty() ? cache / "scans" : folder,
                                                                      Retention{}, [](std::string_view) {});
    }
    // Scans `root` and waits until its save is over; answers the scan id and the outcome.
    std::pair<std::string, rapidjson::Document> scan(const fs::path& root) {
        // A fresh channel per scan, so `save_outcome` cannot pick up the outcome of an earlier
        // one.
        auto channel = std::make_shared<RecordingChannel>();
        std::string scan_id = backend.start(root, channel);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
        // need a void function.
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
    // Stops here on a failed save, since the next line reads `savedId`, which belongs to the
    // "saved" message.
    ASSERT_STREQ(outcome["type"].GetString(), "saved");
    const std::string saved_id = outcome["savedId"].GetString();

    const rapidjson::Document listed = saving.list();
    ASSERT_EQ(listed.Size(), 1u);
    EXPECT_EQ(listed[0]["id"].GetString(), saved_id);
    EXPECT_EQ(listed[0]["root"].GetString(), canonical_text(saving.cache / "tree"));
    // Checks the form only: "2026-12-16T21:45:03Z" is 10 + 1 + 8 + 1 = 20 characters.
    EXPECT_EQ(std::string(listed[0]["savedAt"].GetString()).size(), 20u) << listed[0]["savedAt"].GetString();
    // 5 bytes of "hello" plus 300 of b.bin.
    EXPECT_EQ(listed[0]["summary"]["totalLogicalBytes"].GetUint64(), 305u);

    auto channel = std::make_shared<RecordingChannel>();
    // The command carries only the channel's number, so the channel has to be registered before
    // the call.
    const int id = saving.backend.channels.add(channel);
    const CommandResult opened = saving.backend.call(
        "open_saved_scan", R"({"saved_id":")" + saved_id + R"(","progress_channel":)" + std::to_string(id) + "}");
    ASSERT_EQ(opened.kind, CommandResult::Kind::ok) << opened.body;
    // The answer already holds the new scan id, but the summary is compared only after the final
    // event, when reading has ended.
    ASSERT_TRUE(channel->wait_for_end());
    const std::string opened_id = parse(opened.body)["scanId"].GetString();
    const auto summary = [&](const std::string& scan) {
        return parse(saving.backend.call("get_scan_summary", R"({"scan_id":")" + scan + R"("})").body);
    };
    rapidjson::Document walked = summary(scan_id), read = summary(opened_id);
    // Only the `summary` members are compared; the scan ids differ by design. RapidJSON compares
    // objects by member name, so their order does not matter.
    EXPECT_EQ(walked["summary"], read["summary"]);
    const CommandResult reveal = saving.backend.call("reveal_item", R"({"scan_id":")" + opened_id + R"(","node_id":1})");
    EXPECT_EQ(reveal.kind, CommandResult::Kind::error) << "a saved scan's items are not acted on";
    // The text is checked too, so that an error for another reason, such as an unknown node, does
    // not pass.
    EXPECT_NE(reveal.body.find("scan file"), std::string::npos) << reveal.body;
    // A scan read from a saved scan is not saved again.
    EXPECT_EQ(saving.list().Size(), 1u);

    EXPECT_EQ(saving.backend.call("forget_saved_scan", R"({"saved_id":")" + saved_id + R"("})").body, "null");
    EXPECT_EQ(saving.list().Size(), 0u);
}

TEST(SavedScanCommands, UnknownIdsAnswerScanNotFound) {
    SavingBackend saving;
    // The path is refused by its form in `is_saved_scan_id`, before it could become part of a file
    // name. The UUID passes that check and is absent because nothing was saved.
    for (const char* command : {"open_saved_scan", "forget_saved_scan"})
        for (const char* id : {"../../etc/passwd", "00000000-0000-4000-8000-000000000000", ""}) {
            const CommandResult result =
                saving.backend.call(command, std::string(R"({"saved_id":)") + json_string(id) + "}");
            EXPECT_EQ(result.kind, CommandResult::Kind::error) << command << " " << id;
            // The requested text comes back under `scan_id`, although the request names it
            // `saved_id`.
            EXPECT_EQ(result.body, R"({"kind":"scanNotFound","message":{"scan_id":)" + json_string(id) + "}}");
        }
    EXPECT_EQ(saving.backend.call("open_saved_scan", "{}").body, "command open_saved_scan missing required key saved_id");
    // Without a store nothing is listed and nothing found.
    Backend plain;
    EXPECT_EQ(plain.call("list_saved_scans", "{}").body, "[]");
}

// Refreshes `folder` of the scan and answers the refresh's channel once its walk ended.
std::shared_ptr<RecordingChannel> refresh(SavingBackend& saving, const std::string& scan_id, const std::string& folder) {
    // Node ids are not known to the tests, so the folder is looked up by name among the first 10
    // children, enough for trees whose root holds only "sub".
    const rapidjson::Document children =
        parse(saving.backend.call("get_children", R"({"scan_id":")" + scan_id +
                                                      R"(","sort":{"by":"name","direction":"asc"},"offset":0,"limit":10})")
                  .body);
    // 0 stands for "not found".
    std::uint32_t node = 0;
    for (const auto& child : children["items"].GetArray())
        if (child["name"].GetString() == folder) node = child["id"].GetUint();
    EXPECT_NE(node, 0u) << folder;
    auto channel = std::make_shared<RecordingChannel>();
    const int id = saving.backend.channels.add(channel);
    const CommandResult refreshed = saving.backend.call(
        "refresh_folder", R"({"scan_id":")" + scan_id + R"(","node_id":)" + std::to_string(node) +
                              R"(,"progress_channel":)" + std::to_string(id) + "}");
    EXPECT_EQ(refreshed.kind, CommandResult::Kind::ok) << refreshed.body;
    // This is the end of the walk, not of the save; callers wait for the outcome or watch that
    // none comes.
    EXPECT_TRUE(channel->wait_for_end());
    return channel;
}

TEST(SavedScanCommands, ARefreshUpdatesItsRootsSavedScan) {
    SavingBackend saving;
    write_file(saving.cache / "tree" / "sub" / "a", "12345");
    const auto [scan_id, outcome] = saving.scan(saving.cache / "tree");
    const std::string saved_id = outcome["savedId"].GetString();
    // Written after the scan, so only the refresh can count it: 5 + 1000 = 1005 bytes.
    write_file(saving.cache / "tree" / "sub" / "more", std::string(1000, 'm'));
    const rapidjson::Document after = save_outcome(*refresh(saving, scan_id, "sub"));
    EXPECT_EQ(after["savedId"].GetString(), saved_id) << "the same saved scan, updated";
    const rapidjson::Document listed = saving.list();
    ASSERT_EQ(listed.Size(), 1u);
    EXPECT_EQ(listed[0]["summary"]["totalLogicalBytes"].GetUint64(), 1005u);
}

TEST(SavedScanCommands, ARefreshUpdatesTheSavedScanOfTheScanItRefreshedAndNoOther) {
    SavingBackend saving;
    const fs::path tree = saving.cache / "tree";
    write_file(tree / "sub" / "a", "12345");
    const auto [first_id, first_outcome] = saving.scan(tree);
    const std::string first_saved = first_outcome["savedId"].GetString();
    // The first scan was saved with 5 bytes, the second will be with 105.
    write_file(tree / "sub" / "b", std::string(100, 'b'));
    const auto [second_id, second_outcome] = saving.scan(tree);
    const std::string second_saved = second_outcome["savedId"].GetString();

    // The older scan refreshed: its own saved scan is updated, the root's newest one is not.
    write_file(tree / "sub" / "c", std::string(1000, 'c'));
    // The refresh finds a, b and c, 5 + 100 + 1000 = 1105 bytes. Had the store gone by root
    // instead of id, the second saved scan would hold them.
    const rapidjson::Document outcome = save_outcome(*refresh(saving, first_id, "sub"));
    EXPECT_EQ(outcome["savedId"].GetString(), first_saved);
    const rapidjson::Document listed = saving.list();
    ASSERT_EQ(listed.Size(), 2u);
    // Matched by id, not position: a replacing save gets a new time, which moves it in the list.
    for (const auto& saved : listed.GetArray()) {
        const std::uint64_t bytes = saved["summary"]["totalLogicalBytes"].GetUint64();
        EXPECT_EQ(bytes, saved["id"].GetString() == first_saved ? 1105u : 105u) << saved["id"].GetString();
        EXPECT_TRUE(saved["complete"].GetBool());
        EXPECT_TRUE(saved["options"].IsObject());
    }
}

TEST(SavedScanCommands, ARefreshOfACancelledScanSavesNothingAndReplacesNothing) {
    SavingBackend saving;
    const fs::path tree = saving.cache / "tree";
    for (int i = 0; i < 50; ++i) write_file(tree / "sub" / ("f" + std::to_string(i)), "12345");
    const auto [complete_id, complete_outcome] = saving.scan(tree);
    const std::string saved_id = complete_outcome["savedId"].GetString();
    const rapidjson::Document before = saving.list();

    // A second scan of the same root, cancelled after it listed "sub" but not the rest.
    auto walked = scan(canonical_text(tree), ScanOptions{}, nullptr, [](const ScanEvent&) {});
    ASSERT_TRUE(walked.has_value());
    // The walk above ran to its end; this flag alone makes the tree partial, so the test does not
    // depend on timing. `SavedScanStore::save` refuses a tree that carries it.
    walked->set_cancelled(true);
    const std::string cancelled_id = "cancelled-scan";
    {
        // The block releases the registry's lock before `refresh` sends commands for this scan.
        auto guard = saving.backend.state->scans->lock();
        ASSERT_TRUE(guard.has_value());
        ScanEntry& entry = (**guard)[cancelled_id];
        entry.scan_id = cancelled_id;
        entry.status = ScanPhase::cancelled;
        entry.tree = std::make_shared<const ScanTree>(std::move(*walked));
    }

    // Refreshing a folder of it (as every move to the trash does) leaves the tree partial.
    const auto channel = refresh(saving, cancelled_id, "sub");
    // An absence can only be watched for: 50 rounds of 10 ms give a wrong save half a second to
    // show up after the walk ended.
    for (int i = 0; i < 50; ++i) {
        for (const std::string& message : channel->messages())
            ASSERT_NE(type_of(message), "saved") << "a partial tree was saved";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const rapidjson::Document after = saving.list();
    ASSERT_EQ(after.Size(), 1u);
    // One entry with the old id and summary: the partial tree neither replaced the saved scan nor
    // was added beside it.
    EXPECT_EQ(after[0]["id"].GetString(), saved_id);
    EXPECT_TRUE(after[0]["summary"] == before[0]["summary"]);
    EXPECT_TRUE(after[0]["complete"].GetBool());
}

TEST(SavedScanCommands, ASaveThatFailsIsToldAndTheScanStaysUsable) {
    TempDir elsewhere;
    write_file(elsewhere / "blocked", "a file where the folder should be");
    // The store's parent is a regular file, so its folder cannot be made, whatever rights the user
    // running the test has.
    SavingBackend saving(elsewhere / "blocked" / "scans");
    write_file(saving.cache / "tree" / "a", "x");
    const auto [scan_id, outcome] = saving.scan(saving.cache / "tree");
    ASSERT_STREQ(outcome["type"].GetString(), "saveFailed");
    // The message must name the path and the system's reason, not just say that saving failed.
    EXPECT_NE(std::string(outcome["message"].GetString()).find("blocked: Not a directory"), std::string::npos)
        << outcome["message"].GetString();
    const rapidjson::Document status =
        parse(saving.backend.call("get_scan_summary", R"({"scan_id":")" + scan_id + R"("})").body);
    EXPECT_STREQ(status["status"].GetString(), "complete");
    // A folder that cannot be reached lists as empty; `list` also expects the command itself to
    // succeed.
    EXPECT_EQ(saving.list().Size(), 0u);
}

}  // namespace
}  // namespace corvane::desktop::testing

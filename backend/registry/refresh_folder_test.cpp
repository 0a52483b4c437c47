// refresh_folder and get_errors through the dispatcher, on real folders changed between the scan
// and the refresh.
#include <gtest/gtest.h>

#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

// Builds a request body by pasting more between the scan id and the closing brace, so more must be
// empty or start with a comma. For example, "nope" with ,"offset":0,"limit":1 gives
// {"scan_id":"nope","offset":0,"limit":1}. The id goes in unescaped.
std::string with_id(const std::string& scan_id, std::string_view more = "") {
    return R"({"scan_id":")" + scan_id + "\"" + std::string(more) + "}";
}

// Answers the whole parsed reply, so callers pick out status, stale or summary themselves. The
// function returns a value, which rules out ASSERT here: a refused call is recorded as a failure
// and its error body is still parsed and returned.
rapidjson::Document status_of(const Backend& backend, const std::string& scan_id) {
    const CommandResult result = backend.call("get_scan_summary", with_id(scan_id));
    EXPECT_EQ(result.kind, CommandResult::Kind::ok) << result.body;
    return parse(result.body);
}

// The id of the node at `relative` below the root, found through get_children.
std::uint32_t node_at(const Backend& backend, const std::string& scan_id, const fs::path& relative) {
    // Node 0 is the scan's root, so an empty relative path would answer 0.
    std::uint32_t node = 0;
    // Goes down one level per path component: for "work/inner" it lists the children of 0 to find
    // work, then the children of work's id to find inner. The names come from the scan's stored
    // tree, not from the disk.
    for (const auto& part : relative) {
        // One page is read per level, so a child beyond the first 5000 names would be reported as
        // absent.
        const auto page = parse(backend.call("get_children", with_id(scan_id, R"(,"node_id":)" + std::to_string(node) +
                                                                          R"(,"sort":["name","asc"],"offset":0,"limit":5000)"))
                                    .body);
        bool found = false;
        for (const auto& item : page["items"].GetArray()) {
            if (item["name"].GetString() == part.string()) {
                node = item["id"].GetUint();
                found = true;
            }
        }
        // After a missing component the loop goes on from the last node that was found, so the id
        // returned then belongs to another node. The recorded failure is what tells the two apart.
        if (!found) ADD_FAILURE() << "no " << relative;
    }
    return node;
}

class RefreshFolder : public ::testing::Test {
protected:
    // root/ { keep/ { k 10 }, work/ { w1 100, inner/ { w2 1000 } }, top 1 }
    void SetUp() override {
        // The four sizes are 10, 100, 1000 and 1 bytes, so a total shows which files were counted:
        // all of them give 1111, and 1011 means that w1 is missing.
        write_file(dir_ / "root" / "keep" / "k", std::string(10, 'k'));
        write_file(dir_ / "root" / "work" / "w1", std::string(100, 'w'));
        write_file(dir_ / "root" / "work" / "inner" / "w2", std::string(1000, 'w'));
        write_file(dir_ / "root" / "top", "t");
        scan_id_ = backend_.scan(root());
    }
    // The path as built, links unresolved. The backend reports canonical paths, so expectations on
    // its answers go through fs::canonical.
    fs::path root() const { return dir_ / "root"; }

    // Starts a refresh and waits for its final event; answers the new id.
    std::string refresh(const std::string& scan_id, std::uint32_t node, std::shared_ptr<RecordingChannel> channel = {}) {
        // A caller that wants to read the events passes its own channel and keeps a copy of the
        // pointer; the others get one made here.
        if (!channel) channel = std::make_shared<RecordingChannel>();
        const int id = backend_.channels.add(channel);
        const CommandResult result = backend_.call(
            "refresh_folder", with_id(scan_id, R"(,"node_id":)" + std::to_string(node) + R"(,"progress_channel":)" +
                                                   std::to_string(id)));
        EXPECT_EQ(result.kind, CommandResult::Kind::ok) << result.body;
        // A refused refresh starts no worker and so sends no final event to wait for. The empty id
        // lets the caller notice.
        if (result.kind != CommandResult::Kind::ok) return {};
        // The worker records the outcome in the registry before it posts the final event, so after
        // this wait status_of already shows the finished state.
        EXPECT_TRUE(channel->wait_for_end());
        return parse(result.body)["scanId"].GetString();
    }

    // Declared before backend_ and therefore destroyed after it: the backend is gone before the
    // folder it worked on.
    TempDir dir_;
    Backend backend_;
    std::string scan_id_;
};

TEST_F(RefreshFolder, TheNewScanHoldsTheFolderAsItIsNowAndTheOldOneIsUntouched) {
    const auto before = status_of(backend_, scan_id_);
    fs::remove_all(root() / "work" / "inner");
    write_file(root() / "work" / "w3", std::string(5000, 'n'));
    // Lies outside the refreshed folder, so its 16 bytes must stay out of the new totals until the
    // root itself is refreshed.
    write_file(root() / "keep" / "ignored", "not walked again");

    auto channel = std::make_shared<RecordingChannel>();
    const std::string refreshed = refresh(scan_id_, node_at(backend_, scan_id_, "work"), channel);
    ASSERT_NE(refreshed, scan_id_);

    // The stream is the folder's walk; its final event carries the whole new tree's summary.
    const auto messages = channel->messages();
    EXPECT_EQ(std::string(parse(messages.front())["root"].GetString()), fs::canonical(root() / "work").string());
    // The last message before the final event counts w1 and w3; the folder work itself is not
    // among the scanned entries.
    EXPECT_EQ(parse(messages[messages.size() - 2])["entriesScanned"].GetUint64(), 2u);
    const auto final_event = parse(messages.back());
    EXPECT_STREQ(final_event["type"].GetString(), "completed");
    const auto status = status_of(backend_, refreshed);
    EXPECT_STREQ(status["status"].GetString(), "complete");
    EXPECT_FALSE(status["stale"].GetBool());
    // The event and the stored entry take their summary from the same spliced tree, so they must
    // agree in every field.
    EXPECT_TRUE(final_event["summary"] == status["summary"]);
    EXPECT_EQ(status["summary"]["root"].GetString(), fs::canonical(root()).string());
    // k, w1, w3 and top make 5111 bytes. The 1000 of the removed inner/w2 are gone.
    EXPECT_EQ(status["summary"]["totalLogicalBytes"].GetUint64(), 10u + 100u + 5000u + 1u);
    EXPECT_EQ(status["summary"]["fileCount"].GetUint64(), 4u);
    // The root counts as a directory too: root, keep and work, with inner gone.
    EXPECT_EQ(status["summary"]["directoryCount"].GetUint64(), 3u);

    // The folder's node answers with the new contents; the old scan still has its own.
    const auto work = parse(backend_.call("get_children", with_id(refreshed, R"(,"node_id":)" +
                                                                    std::to_string(node_at(backend_, refreshed, "work")) +
                                                                    R"(,"sort":["name","asc"],"offset":0,"limit":10)"))
                                .body);
    ASSERT_EQ(work["total"].GetUint64(), 2u);
    EXPECT_STREQ(work["items"][0]["name"].GetString(), "w1");
    EXPECT_STREQ(work["items"][1]["name"].GetString(), "w3");
    // The splice builds a new tree and leaves the one it started from as it was, so the old scan
    // still counts inner/w2.
    EXPECT_TRUE(status_of(backend_, scan_id_)["summary"] == before["summary"]);

    // A refreshed scan can be refreshed again, the root included.
    const std::string again = refresh(refreshed, 0);
    // Walking from the root now finds keep/ignored as well: k, ignored, w1, w3 and top.
    EXPECT_EQ(status_of(backend_, again)["summary"]["fileCount"].GetUint64(), 5u);
}

TEST_F(RefreshFolder, BadTargetsAreRefusedAndRegisterNothing) {
    const std::uint32_t top = node_at(backend_, scan_id_, "top");
    const std::uint32_t inner = node_at(backend_, scan_id_, "work/inner");
    // The stored tree still has inner as a directory, so the registry checks pass and it is the
    // look at the disk in check_folder that refuses it.
    fs::remove_all(root() / "work" / "inner");
    // Put together from the canonical root because fs::canonical throws for a path that no longer
    // exists.
    const std::string inner_path = fs::canonical(root()).string() + "/work/inner";
    // The gate keeps this scan unfinished until open() is called, which gives the table below a
    // scan that has no ready tree.
    auto running = std::make_shared<GateChannel>();
    const std::string running_id = backend_.start(root(), running);
    ASSERT_TRUE(running->wait_for_first_post());

    struct Case {
        std::string scan_id;
        std::uint32_t node;
        std::string answer;
    };
    // The cases follow the order of the checks in refresh_folder: unknown scan, unfinished scan,
    // unknown node, node that is a file, folder gone from the disk. The last one needs the x
    // delimiter, because its text contains a parenthesis followed by a quote, which would end a
    // plain raw string.
    const Case cases[] = {
        {"nope", 0, R"({"kind":"scanNotFound","message":{"scan_id":"nope"}})"},
        {running_id, 0, R"({"kind":"scanNotReady","message":{"scan_id":")" + running_id + R"("}})"},
        {scan_id_, 999, R"({"kind":"invalidNode","message":{"message":"node 999 does not exist in this scan"}})"},
        {scan_id_, top,
         R"({"kind":"invalidPath","message":{"message":")" + fs::canonical(root()).string() + R"(/top is not a directory"}})"},
        {scan_id_, inner,
         R"({"kind":"invalidPath","message":{"message":")" + inner_path + R"x(: No such file or directory (os error 2)"}})x"},
    };
    const int channel = backend_.channels.add(std::make_shared<RecordingChannel>());
    for (const Case& c : cases) {
        const CommandResult result = backend_.call(
            "refresh_folder", with_id(c.scan_id, R"(,"node_id":)" + std::to_string(c.node) + R"(,"progress_channel":)" +
                                                     std::to_string(channel)));
        EXPECT_EQ(result.kind, CommandResult::Kind::error) << c.answer;
        EXPECT_EQ(result.body, c.answer);
    }
    // Lets the held scan run to its end before the test returns.
    running->open();
    ASSERT_TRUE(running->wait_for_end());
    // The fixture's scan and the gated one. Refused refreshes add none, since register_scan comes
    // after both checks. The temporary that lock() returns lives until the end of the full
    // expression, so the map is read under the lock.
    EXPECT_EQ((*backend_.state->scans->lock())->size(), 2u);
}

TEST_F(RefreshFolder, ARefreshWalksWithTheScansOptionsAndRefusesWhatTheScanLeftOut) {
    auto channel = std::make_shared<RecordingChannel>();
    const int id = backend_.channels.add(channel);
    // Started by hand to set an exclusion for inner. The refresh request below carries no options:
    // the worker takes them from the scan's registry entry.
    const CommandResult started = backend_.call(
        "start_scan", R"({"root":)" + json_string(root().string()) +
                          R"(,"options":{"includeHidden":true,"stayOnFilesystem":true,"followSymlinks":false,)"
                          R"("computeAllocated":true,"countLinksOnce":true,"exclusions":["inner"]},"progress_channel":)" +
                          std::to_string(id) + "}");
    ASSERT_EQ(started.kind, CommandResult::Kind::ok) << started.body;
    ASSERT_TRUE(channel->wait_for_end());
    const std::string scan_id = parse(started.body)["scanId"].GetString();
    EXPECT_EQ(status_of(backend_, scan_id)["summary"]["excludedEntries"].GetUint64(), 1u);

    // Five new bytes show that work really was walked again.
    write_file(root() / "work" / "w3", std::string(5, 'w'));
    const std::string refreshed = refresh(scan_id, node_at(backend_, scan_id, "work"));
    ASSERT_FALSE(refreshed.empty());
    const auto summary = status_of(backend_, refreshed);
    // 10 + 100 + 5 + 1; had the refresh lost the exclusion, the 1000 bytes of w2 would make it
    // 1116.
    EXPECT_EQ(summary["summary"]["totalLogicalBytes"].GetUint64(), 116u);  // inner still left out
    EXPECT_EQ(summary["summary"]["excludedEntries"].GetUint64(), 1u);

    // An excluded folder keeps a node in the tree, so it can be named as a target. It also still
    // exists on disk, so the refusal comes from its skip reason and not from check_folder.
    const std::uint32_t inner = node_at(backend_, refreshed, "work/inner");
    const int other = backend_.channels.add(std::make_shared<RecordingChannel>());
    const CommandResult refused = backend_.call(
        "refresh_folder", with_id(refreshed, R"(,"node_id":)" + std::to_string(inner) + R"(,"progress_channel":)" +
                                                 std::to_string(other)));
    EXPECT_EQ(refused.body, R"({"kind":"invalidPath","message":{"message":")" + fs::canonical(root()).string() +
                                R"(/work/inner was not entered by this scan (excluded): scan it on its own"}})");
}

TEST_F(RefreshFolder, ARefreshedScanIsStaleOnlyForTrashOutsideTheFolder) {
    const std::uint32_t w1 = node_at(backend_, scan_id_, "work/w1");
    const std::uint32_t k = node_at(backend_, scan_id_, "keep/k");
    const std::uint32_t work = node_at(backend_, scan_id_, "work");
    const std::uint32_t keep = node_at(backend_, scan_id_, "keep");
    ASSERT_EQ(backend_.call("trash_item", with_id(scan_id_, R"(,"node_id":)" + std::to_string(w1))).kind,
              CommandResult::Kind::ok);

    const std::string inside = refresh(scan_id_, work);
    // A refreshed scan is stale while its list of trashed paths is not empty. The new tree was
    // walked after w1 had gone, so w1, lying inside work, is dropped from the list.
    EXPECT_FALSE(status_of(backend_, inside)["stale"].GetBool());
    // The old scan's tree still shows w1, so its own mark must stay.
    EXPECT_TRUE(status_of(backend_, scan_id_)["stale"].GetBool());
    EXPECT_EQ(status_of(backend_, inside)["summary"]["totalLogicalBytes"].GetUint64(), 10u + 1000u + 1u);

    // Trashed through the original scan again, whose list now holds both w1 and k. The refreshes
    // below all start from that scan, not from one another's results.
    ASSERT_EQ(backend_.call("trash_item", with_id(scan_id_, R"(,"node_id":)" + std::to_string(k))).kind,
              CommandResult::Kind::ok);
    EXPECT_TRUE(status_of(backend_, refresh(scan_id_, work))["stale"].GetBool()) << "keep/k lies outside work";
    EXPECT_TRUE(status_of(backend_, refresh(scan_id_, keep))["stale"].GetBool()) << "work/w1 lies outside keep";
    // Both trashed paths lie within the root, so refreshing it empties the list.
    EXPECT_FALSE(status_of(backend_, refresh(scan_id_, 0))["stale"].GetBool());
}

TEST_F(RefreshFolder, ACancelledRefreshEndsWithTheOldTreeUnchanged) {
    // Files the old tree does not know: if any part of the cancelled walk were spliced in, the
    // summaries compared at the end would differ.
    for (int i = 0; i < 50; ++i) write_file(root() / "work" / ("n" + std::to_string(i)), "n");
    const auto before = status_of(backend_, scan_id_);
    auto gate = std::make_shared<GateChannel>();
    const int channel = backend_.channels.add(gate);
    const CommandResult started = backend_.call(
        "refresh_folder", with_id(scan_id_, R"(,"node_id":)" + std::to_string(node_at(backend_, scan_id_, "work")) +
                                                R"(,"progress_channel":)" + std::to_string(channel)));
    ASSERT_EQ(started.kind, CommandResult::Kind::ok) << started.body;
    const std::string refreshed = parse(started.body)["scanId"].GetString();
    // With the worker held at the gate, the cancel is sure to arrive during the refresh. Opening
    // the gate first could let the walk complete before the flag is set.
    ASSERT_TRUE(gate->wait_for_first_post());
    EXPECT_STREQ(status_of(backend_, refreshed)["status"].GetString(), "running");
    ASSERT_EQ(backend_.call("cancel_scan", with_id(refreshed)).kind, CommandResult::Kind::ok);
    gate->open();
    ASSERT_TRUE(gate->wait_for_end());

    const auto final_event = parse(gate->messages().back());
    EXPECT_STREQ(final_event["type"].GetString(), "cancelled");
    const auto status = status_of(backend_, refreshed);
    EXPECT_STREQ(status["status"].GetString(), "cancelled");
    // A cancelled refresh stores the tree it started from in its own entry, so the new id still
    // answers with a whole tree and not a partial walk.
    EXPECT_TRUE(status["summary"] == before["summary"]);
    EXPECT_TRUE(final_event["summary"] == before["summary"]);
    EXPECT_TRUE(status_of(backend_, scan_id_)["summary"] == before["summary"]);
}

TEST_F(RefreshFolder, ReleasingTheRefreshedScanMeanwhileLetsTheRefreshFinish) {
    auto gate = std::make_shared<GateChannel>();
    const int channel = backend_.channels.add(gate);
    const CommandResult started = backend_.call(
        "refresh_folder", with_id(scan_id_, R"(,"node_id":)" + std::to_string(node_at(backend_, scan_id_, "work")) +
                                                R"(,"progress_channel":)" + std::to_string(channel)));
    ASSERT_EQ(started.kind, CommandResult::Kind::ok) << started.body;
    ASSERT_TRUE(gate->wait_for_first_post());
    // The running job holds its own shared pointer to the old tree and a copy of the trashed
    // paths, so removing the registry entry takes away nothing that the splice needs.
    ASSERT_EQ(backend_.call("release_scan", with_id(scan_id_)).body, "null");
    gate->open();
    ASSERT_TRUE(gate->wait_for_end());
    const auto status = status_of(backend_, parse(started.body)["scanId"].GetString());
    EXPECT_STREQ(status["status"].GetString(), "complete");
    // Nothing changed on disk, so the total is again 1111: keep and top come from the released
    // scan's tree, work from the new walk.
    EXPECT_EQ(status["summary"]["totalLogicalBytes"].GetUint64(), 10u + 100u + 1000u + 1u);
}

TEST(GetErrors, PagesThroughTheUnreadablePathsInWalkOrder) {
    TempDir dir;
    // Followed, a dangling link cannot be read: one error each. The root's listing is walked
    // before the folder a below it.
    write_file(dir / "root" / "a" / "file", "x");
    // The relative target is looked up beside the link, where no "nowhere" exists.
    for (int i = 0; i < 3; ++i) fs::create_symlink("nowhere", dir / "root" / "a" / ("x" + std::to_string(i)));
    fs::create_symlink("nowhere", dir / "root" / "y");
    Backend backend;
    const std::string scan_id = backend.scan(dir / "root", true);
    const std::string root = fs::canonical(dir / "root").string();

    const auto all = parse(backend.call("get_errors", with_id(scan_id, R"(,"offset":0,"limit":100000)")).body);
    EXPECT_EQ(all["total"].GetUint64(), 4u);
    // The requested 100000 is cut to 5000, and the answer reports the limit that was applied.
    EXPECT_EQ(all["limit"].GetUint64(), 5000u);
    ASSERT_EQ(all["items"].Size(), 4u);
    // The error for y comes first, so index 3 falls among the links in a. The check stops at the
    // prefix and leaves open which of the three it is.
    EXPECT_TRUE(std::string(all["items"][3]["path"].GetString()).starts_with(root + "/a/x"));
    const std::string first = backend.call("get_errors", with_id(scan_id, R"(,"offset":0,"limit":1)")).body;
    EXPECT_EQ(first, R"({"items":[{"path":")" + root + R"x(/y","message":"No such file or directory (os error 2)"}],)x"
                     R"("total":4,"offset":0,"limit":1})");
    // An offset past the end is no error: the page is empty and the total still tells how many
    // there are.
    const auto past = parse(backend.call("get_errors", with_id(scan_id, R"(,"offset":99,"limit":10)")).body);
    EXPECT_EQ(past["items"].Size(), 0u);
    EXPECT_EQ(past["total"].GetUint64(), 4u);
    EXPECT_EQ(backend.call("get_errors", with_id("nope", R"(,"offset":0,"limit":1)")).body,
              R"({"kind":"scanNotFound","message":{"scan_id":"nope"}})");

    // A refresh of a (with the scan's own options, links followed) replaces a's errors only.
    fs::remove(dir / "root" / "a" / "x0");
    fs::remove(dir / "root" / "a" / "x1");
    auto channel = std::make_shared<RecordingChannel>();
    const int id = backend.channels.add(channel);
    const CommandResult refreshed =
        backend.call("refresh_folder", with_id(scan_id, R"(,"node_id":)" + std::to_string(node_at(backend, scan_id, "a")) +
                                                            R"(,"progress_channel":)" + std::to_string(id)));
    ASSERT_EQ(refreshed.kind, CommandResult::Kind::ok) << refreshed.body;
    ASSERT_TRUE(channel->wait_for_end());
    const auto after = parse(backend.call("get_errors", with_id(parse(refreshed.body)["scanId"].GetString(),
                                                                R"(,"offset":0,"limit":10)"))
                                 .body);
    // One error is kept from the old scan, for y, and one comes from the new walk, for x2. They
    // stay in walk order, the root's listing before the folder a.
    ASSERT_EQ(after["total"].GetUint64(), 2u);
    EXPECT_EQ(after["items"][0]["path"].GetString(), root + "/y");
    EXPECT_EQ(after["items"][1]["path"].GetString(), root + "/a/x2");
}

}  // namespace
}  // namespace corvane::desktop::testing

// A running scan browsed through its snapshots: the queries answer from the tree walked so far,
// with its unfinished folders marked, while every command that needs the finished tree (item
// actions, refresh, export, comparisons) still answers scanNotReady.
#include <atomic>
#include <map>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "backend/registry/scan_worker.hpp"
#include "backend/testing/test_support.hpp"
#include "core/testing/tree_builder.hpp"

namespace corvane::desktop::testing {
namespace {

// Holds the first post that contains `hold_at` until released: the walk waits there, in the
// middle of the folder whose entry it reports.
class HoldingChannel : public RecordingChannel {
public:
    explicit HoldingChannel(std::string hold_at) : hold_at_(std::move(hold_at)) {}
    bool post(std::string_view json_text) override {
        // A plain substring test on the whole JSON text, so any event that mentions the text is
        // held. After release() the predicate below is already true, and later matches pass
        // without waiting.
        if (json_text.find(hold_at_) != std::string_view::npos) {
            std::unique_lock lock(mutex_);
            held_ = true;
            // One condition variable serves both directions: the test waits on it for held_, the
            // walk for released_. That is why both sides use notify_all.
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
        }
        // The base class gets the message after the hold, so a held message is not yet among the
        // recorded ones. mutex_ is already unlocked here.
        return RecordingChannel::post(json_text);
    }
    bool wait_until_held() {
        std::unique_lock lock(mutex_);
        // Gives up after 30 seconds and answers false, so a walk that never posts the text fails
        // the caller's ASSERT instead of hanging the test.
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return held_; });
    }
    // The walk's thread stays inside post() until this is called, so wait_for_end() must come
    // after it.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::string hold_at_;
    // Guards held_ and released_. The wait in post() gives it up while it blocks, which lets the
    // test read held_ and call release() during the hold.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
};

// `rest` follows the id directly, so it must be empty or start with a comma.
std::string with_scan(const std::string& scan_id, std::string_view rest = "") {
    return R"({"scan_id":")" + scan_id + "\"" + std::string(rest) + "}";
}

// name → (id, complete) of the root's children.
std::map<std::string, std::pair<unsigned, bool>> root_children(const Backend& backend, const std::string& scan_id) {
    const CommandResult result = backend.call("get_children", with_scan(scan_id, R"(,"sort":["name","asc"],"offset":0,"limit":50)"));
    EXPECT_EQ(result.kind, CommandResult::Kind::ok) << result.body;
    std::map<std::string, std::pair<unsigned, bool>> children;
    // ASSERT_* cannot be used in a function that returns a value. A refused query gives an empty
    // map instead, and the callers' ASSERT on the size stops the test.
    if (result.kind != CommandResult::Kind::ok) return children;
    const auto page = parse(result.body);
    for (const auto& item : page["items"].GetArray())
        children[item["name"].GetString()] = {item["id"].GetUint(), item["complete"].GetBool()};
    return children;
}

// A successful answer is turned into a text that equals no error kind, so the caller's comparison
// fails and prints the unexpected body.
std::string error_kind(const CommandResult& result) {
    if (result.kind != CommandResult::Kind::error) return "not an error: " + result.body;
    return parse(result.body)["kind"].GetString();
}

TEST(RunningSnapshot, QueriesAnswerWhileCommandsNeedingTheFinishedTreeWait) {
    TempDir dir;
    write_file(dir / "a" / "a1.txt", "12345");
    write_file(dir / "a" / "a2.txt", "6789");
    write_file(dir / "b" / "b1.txt", std::string(100, 'x'));
    write_file(dir / "c.txt", "ccc");
    Backend backend;
    // With both intervals at zero a snapshot is due at every opportunity, so one exists by the
    // time the walk is held inside b.
    backend.state->walk.snapshots.first = backend.state->walk.snapshots.every = std::chrono::milliseconds(0);
    const std::string scan_id_other = backend.scan(dir.path());  // a finished scan to compare with
    // The event for b1.txt is the one that carries this text, so the walk stops while b is still
    // unfinished.
    auto channel = std::make_shared<HoldingChannel>("b1.txt");
    const std::string scan_id = backend.start(dir.path(), channel);
    ASSERT_TRUE(channel->wait_until_held());

    // The walk stands inside b: the latest snapshot was taken before b was listed.
    const auto during = root_children(backend, scan_id);
    // All three names are known as soon as the root is listed, even though b has not been read
    // yet.
    ASSERT_EQ(during.size(), 3u);
    // A folder is complete once everything below it has been walked. A file has nothing below it,
    // so c.txt is complete from the start.
    EXPECT_FALSE(during.at("b").second);
    EXPECT_TRUE(during.at("c.txt").second);
    const CommandResult root = backend.call("get_node_path", with_scan(scan_id, R"(,"node_id":0)"));
    ASSERT_EQ(root.kind, CommandResult::Kind::ok) << root.body;
    EXPECT_FALSE(parse(root.body)[0]["complete"].GetBool());
    // The snapshot has no b1.txt yet, so it counts at most a1.txt, a2.txt and c.txt: 3 of the 4
    // files.
    EXPECT_LT(parse(root.body)[0]["fileCount"].GetUint(), 4u);
    for (const auto& [command, args] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
             {"get_top_items", R"(,"kind":"files","limit":10)"},
             {"get_extension_breakdown", R"(,"limit":10)"},
             {"get_treemap", R"(,"width":100,"height":80,"measure":"logicalBytes")"},
             {"find_nodes", R"(,"query":"txt","limit":10)"},
             {"get_errors", R"(,"offset":0,"limit":10)"},
         }) {
        const CommandResult answer = backend.call(command, with_scan(scan_id, args));
        EXPECT_EQ(answer.kind, CommandResult::Kind::ok) << command << ": " << answer.body;
    }
    const CommandResult status = backend.call("get_scan_summary", with_scan(scan_id));
    EXPECT_STREQ(parse(status.body)["status"].GetString(), "running");
    // A snapshot serves the tree queries but does not turn into a summary, which stays null until
    // the walk ends.
    EXPECT_TRUE(parse(status.body)["summary"].IsNull());

    // Every command that needs the finished tree waits for it, as before snapshots existed.
    const std::string c_node = R"(,"node_id":)" + std::to_string(during.at("c.txt").first);
    // The true path of c.txt, so that trash_items has no mismatch of paths to complain about.
    const std::string c_path = json_string(canonical_text(dir / "c.txt"));
    for (const auto& [command, args] : std::initializer_list<std::pair<std::string_view, std::string>>{
             {"trash_item", c_node},
             {"open_item", c_node},
             {"reveal_item", c_node},
             {"trash_items", R"(,"items":[{"node_id":)" + std::to_string(during.at("c.txt").first) + R"(,"expected_path":)" + c_path + "}]"},
             {"refresh_folder", R"(,"node_id":)" + std::to_string(during.at("a").first) + R"(,"progress_channel":)" +
                                    std::to_string(backend.channels.add(std::make_shared<RecordingChannel>()))},
             {"export_scan", R"(,"path":)" + json_string((dir / "export.json").string())},
             {"compare_scans", R"(,"base_scan_id":")" + scan_id_other + "\""},
             {"get_children", R"(,"base_scan_id":")" + scan_id_other + R"(","sort":["name","asc"],"offset":0,"limit":5)"},
         }) {
        // The base scan of the two comparisons is finished, so this answer is about the running
        // scan.
        EXPECT_EQ(error_kind(backend.call(command, with_scan(scan_id, args))), "scanNotReady") << command;
    }
    // The refusals must come before any effect: nothing was moved to the trash and no export file
    // was begun.
    EXPECT_TRUE(fs::exists(dir / "c.txt"));
    EXPECT_FALSE(fs::exists(dir / "export.json"));

    channel->release();
    ASSERT_TRUE(channel->wait_for_end());
    // The finished tree: the same ids, every folder complete, and the snapshot gone.
    const auto after = root_children(backend, scan_id);
    ASSERT_EQ(after.size(), 3u);
    // Ids must stay the same from snapshot to finished tree, because a client may hold ids it took
    // from a snapshot and use them once the scan has ended.
    for (const auto& [name, item] : during) {
        EXPECT_EQ(after.at(name).first, item.first) << name;
        EXPECT_TRUE(after.at(name).second) << name;
    }
    const CommandResult finished = backend.call("get_node_path", with_scan(scan_id, R"(,"node_id":0)"));
    EXPECT_TRUE(parse(finished.body)[0]["complete"].GetBool());
    // a1.txt, a2.txt, b1.txt and c.txt.
    EXPECT_EQ(parse(finished.body)[0]["fileCount"].GetUint(), 4u);
    // The same export that was refused during the walk now succeeds, which shows that the running
    // state was the sole obstacle.
    EXPECT_EQ(backend.call("export_scan", with_scan(scan_id, R"(,"path":)" + json_string((dir / "export.json").string()))).kind,
              CommandResult::Kind::ok);
}

// Before the first snapshot a running scan answers scanNotReady, as it always did.
TEST(RunningSnapshot, NoSnapshotYetAnswersScanNotReady) {
    TempDir dir;
    write_file(dir / "a" / "a1.txt", "1");
    Backend backend;
    // The first snapshot is due after an hour, so none can appear while the gate holds the walk.
    backend.state->walk.snapshots.first = std::chrono::hours(1);
    auto gate = std::make_shared<GateChannel>();
    const std::string scan_id = backend.start(dir.path(), gate);
    ASSERT_TRUE(gate->wait_for_first_post());
    EXPECT_EQ(error_kind(backend.call("get_children", with_scan(scan_id, R"(,"sort":["name","asc"],"offset":0,"limit":5)"))),
              "scanNotReady");
    EXPECT_EQ(error_kind(backend.call("get_treemap", with_scan(scan_id, R"(,"width":10,"height":10,"measure":"logicalBytes")"))),
              "scanNotReady");
    gate->open();
    ASSERT_TRUE(gate->wait_for_end());
}

// A worker that stops on an error after publishing a snapshot: the failed scan answers
// scanNotReady like any failed scan, never the partial tree of its last snapshot.
TEST(RunningSnapshot, AFailedWalkDropsItsSnapshot) {
    Backend backend;
    // The scan is registered and launched by hand, without a real walk, so that the worker's body
    // can publish a snapshot and then fail at a chosen point.
    auto registered = register_scan(*backend.state, ScanOptions{});
    ASSERT_TRUE(registered) << registered.error().content;
    // Copied now, because `registered` is moved into launch_worker below.
    const std::string scan_id = registered->scan_id;
    // Written on the worker's thread and read on this one. The body captures it by reference, so
    // the test must not return before the worker has run it, which the wait for "failed" ensures.
    std::atomic<bool> published = false;
    // No channel is passed, so there is no final event to wait for and the end has to be polled
    // from the status.
    auto launched = launch_worker(*backend.state, std::move(*registered), std::make_unique<ChannelEvents>(nullptr), "the walk",
                                  [&](ScanWorker& worker) {
                                      using namespace corvane::testing;
                                      ScanTree tree = build_tree(dir("r", {file("a.txt", 5)}));
                                      // The snapshot is an object of its own held by a shared_ptr,
                                      // so it outlives `tree`, which is destroyed when the
                                      // exception below leaves the body.
                                      record_snapshot(*worker.registry, worker.scan_id, std::make_shared<const ScanTree>(tree.snapshot({})));
                                      published = true;
                                      throw std::runtime_error("disk gone");
                                  });
    ASSERT_TRUE(launched) << launched.error().content;
    std::string status;
    // At most 3000 rounds of 10 ms, about 30 seconds.
    for (int i = 0; i < 3000 && status != "failed"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        status = parse(backend.call("get_scan_summary", with_scan(scan_id)).body)["status"].GetString();
    }
    ASSERT_EQ(status, "failed");
    // Proves that the body got past record_snapshot. Without this the refusals below would also
    // hold for a scan that never had a snapshot.
    EXPECT_TRUE(published);
    for (const auto& [command, args] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
             {"get_children", R"(,"sort":["name","asc"],"offset":0,"limit":5)"},
             {"get_node_path", R"(,"node_id":0)"},
             {"find_nodes", R"(,"query":"txt","limit":10)"},
             {"get_extension_breakdown", R"(,"limit":10)"},
         }) {
        EXPECT_EQ(error_kind(backend.call(command, with_scan(scan_id, args))), "scanNotReady") << command;
    }
}

// Queries on the snapshots of walks in progress, from several threads, while the walks publish
// new ones between every two folders (the sanitizer builds check that nothing races).
TEST(RunningSnapshot, QueriesRaceSnapshotsBeingPublished) {
    TempDir dir;
    // 6 × 20 × 5 = 600 files in 126 folders, enough folders for many snapshots in one walk. Sizes
    // run from 0 to 9 bytes (f + top).
    for (int top = 0; top < 6; ++top)
        for (int sub = 0; sub < 20; ++sub)
            for (int f = 0; f < 5; ++f)
                write_file(dir / ("t" + std::to_string(top)) / ("s" + std::to_string(sub)) / ("f" + std::to_string(f) + ".txt"),
                           std::string(static_cast<std::size_t>(f + top), 'x'));
    Backend backend;
    backend.state->walk.snapshots.first = backend.state->walk.snapshots.every = std::chrono::milliseconds(0);
    std::atomic<bool> stop = false;
    std::atomic<int> answered = 0, unexpected = 0;  // answered: during a walk
    std::vector<std::string> ids;
    // Guards `ids`, which this thread appends to while the askers read it.
    std::mutex ids_mutex;
    std::vector<std::thread> askers;
    for (int a = 0; a < 2; ++a) {
        askers.emplace_back([&] {
            while (!stop.load()) {
                std::string id;
                {
                    std::lock_guard lock(ids_mutex);
                    // The id is copied under the lock and the queries run without it, so the
                    // askers do not hold up the registration of the next scan.
                    if (!ids.empty()) id = ids.back();
                }
                if (id.empty()) continue;
                for (const auto& [command, args] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
                         {"get_children", R"(,"sort":["logicalBytes","desc"],"offset":0,"limit":50)"},
                         {"get_top_items", R"(,"kind":"directories","limit":10)"},
                         {"get_extension_breakdown", R"(,"limit":10)"},
                         {"get_treemap", R"(,"width":200,"height":100,"measure":"logicalBytes")"},
                         {"find_nodes", R"(,"query":"f1","limit":10)"},
                         {"get_node_path", R"(,"node_id":1)"},
                         {"get_errors", R"(,"offset":0,"limit":10)"},
                     }) {
                    const CommandResult answer = backend.call(command, with_scan(id, args));
                    if (answer.kind == CommandResult::Kind::ok) {
                        // Answered from a snapshot when the scan was still running afterwards.
                        const auto status = parse(backend.call("get_scan_summary", with_scan(id)).body);
                        // The status is asked after the answer, and a finished scan does not go
                        // back to running, so "running" here proves the answer came during the
                        // walk. An answer whose walk ends in between goes uncounted: the total can
                        // be too low but not too high.
                        if (std::string_view(status["status"].GetString()) == "running") ++answered;
                    }
                    else if (error_kind(answer) != "scanNotReady" && error_kind(answer) != "invalidNode") {
                        // Two refusals are expected during a walk: scanNotReady before the first
                        // snapshot, and invalidNode when an early snapshot does not hold node 1
                        // yet. Anything else counts as a failure.
                        ++unexpected;
                        ADD_FAILURE() << command << ": " << answer.body;
                    }
                }
            }
        });
    }
    // Walks again until some answers came during one (a fast machine may finish a walk first).
    for (int round = 0; round < 3 || (answered.load() == 0 && round < 30); ++round) {
        auto channel = std::make_shared<RecordingChannel>();
        const std::string id = backend.start(dir.path(), channel);
        {
            std::lock_guard lock(ids_mutex);
            ids.push_back(id);
        }
        ASSERT_TRUE(channel->wait_for_end());
    }
    // The askers use this function's locals by reference, so they must be stopped and joined
    // before the counters are judged and the locals go away.
    stop = true;
    for (auto& asker : askers) asker.join();
    EXPECT_EQ(unexpected.load(), 0);
    // Without this a run in which each query missed its walk would pass without having tested
    // anything.
    EXPECT_GT(answered.load(), 0);
}

}  // namespace
}  // namespace corvane::desktop::testing

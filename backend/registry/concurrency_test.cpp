// Several scans at once, with cancels, refreshes, releases, queries and trash racing the workers,
// from several command threads (the shell delivers commands on a small pool). Meant for the
// ThreadSanitizer build too.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "backend/commands/export_command.hpp"
#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

void make_tree(const fs::path& root, int folders, int files_per_folder) {
    for (int d = 0; d < folders; ++d)
        for (int f = 0; f < files_per_folder; ++f)
            write_file(root / ("d" + std::to_string(d)) / ("f" + std::to_string(f) + (f % 2 ? ".txt" : ".bin")),
                       std::string(static_cast<std::size_t>(f), 'x'));
}

bool is_one_of(const CommandResult& result, std::initializer_list<std::string_view> error_kinds) {
    if (result.kind == CommandResult::Kind::ok) return true;
    if (result.kind != CommandResult::Kind::error) return false;
    const auto error = parse(result.body);
    for (std::string_view kind : error_kinds)
        if (kind == error["kind"].GetString()) return true;
    return false;
}

TEST(Concurrency, ScansCancelsQueriesAndTrashRaceWithoutHarm) {
    TempDir dir;
    constexpr int scan_count = 4;
    for (int s = 0; s < scan_count; ++s) make_tree(dir / ("root" + std::to_string(s)), 6, 30);
    Backend backend;

    // One finished scan to trash from while the others run.
    const std::string finished = backend.scan(dir / "root0");

    std::vector<std::shared_ptr<RecordingChannel>> channels;
    std::vector<std::string> ids(scan_count);
    std::vector<std::thread> starters;
    for (int s = 0; s < scan_count; ++s) channels.push_back(std::make_shared<RecordingChannel>());
    for (int s = 0; s < scan_count; ++s)
        starters.emplace_back([&, s] { ids[s] = backend.start(dir / ("root" + std::to_string(s)), channels[s]); });
    for (auto& t : starters) t.join();

    std::atomic<bool> stop = false;
    std::atomic<int> unexpected_answers = 0;
    std::vector<std::thread> askers;
    for (int a = 0; a < 3; ++a) {
        askers.emplace_back([&, a] {
            for (int round = 0; !stop.load(); ++round) {
                const std::string& id = ids[static_cast<std::size_t>((a + round) % scan_count)];
                const std::string scan = R"({"scan_id":")" + id + "\"";
                const CommandResult answers[] = {
                    backend.call("get_scan_summary", scan + "}"),
                    backend.call("get_children", scan + R"(,"sort":["name","asc"],"offset":0,"limit":50})"),
                    backend.call("get_top_items", scan + R"(,"kind":"files","limit":20})"),
                    backend.call("get_extension_breakdown", scan + R"(,"limit":20})"),
                };
                for (const CommandResult& answer : answers)
                    if (!is_one_of(answer, {"scanNotReady"})) ++unexpected_answers;
            }
        });
    }
    std::thread canceller([&] {
        for (int s = 1; s < scan_count; s += 2)
            if (!is_one_of(backend.call("cancel_scan", R"({"scan_id":")" + ids[static_cast<std::size_t>(s)] + "\"}"), {}))
                ++unexpected_answers;
    });
    std::atomic<int> trashed = 0;
    std::thread trasher([&] {
        for (std::uint32_t node = 1; node < 40; ++node) {
            const CommandResult result = backend.call(
                "trash_item", R"({"scan_id":")" + finished + R"(","node_id":)" + std::to_string(node) + "}");
            trashed += result.kind == CommandResult::Kind::ok;
#ifdef _WIN32
            // Where the shell has no recycle bin (wine), every move fails with its text.
            if (is_one_of(result, {"trash"}) && result.kind == CommandResult::Kind::error) continue;
#endif
            // Trashing a folder first makes the later nodes below it vanish: out of reach (io).
            if (!is_one_of(result, {"io"})) ++unexpected_answers;
        }
    });
    canceller.join();
    trasher.join();
    for (const auto& channel : channels) EXPECT_TRUE(channel->wait_for_end());
    stop = true;
    for (auto& t : askers) t.join();

    EXPECT_EQ(unexpected_answers.load(), 0);
    for (int s = 0; s < scan_count; ++s) {
        const auto status = parse(backend.call("get_scan_summary", R"({"scan_id":")" + ids[s] + "\"}").body);
        const std::string phase = status["status"].GetString();
        EXPECT_TRUE(phase == "complete" || phase == "cancelled") << phase;
        EXPECT_EQ(type_of(channels[s]->messages().back()), phase == "complete" ? "completed" : "cancelled");
    }
    EXPECT_EQ(parse(backend.call("get_scan_summary", R"({"scan_id":")" + finished + "\"}").body)["stale"].GetBool(),
              trashed.load() > 0);
#ifndef _WIN32
    EXPECT_GT(trashed.load(), 0);
#endif
}

std::string with_id(const std::string& scan_id, std::string_view more = "") {
    return R"({"scan_id":")" + scan_id + "\"" + std::string(more) + "}";
}

// The ids a test has handed out, readable from any thread.
class IdList {
public:
    void add(const std::string& id) {
        std::lock_guard lock(mutex_);
        ids_.push_back(id);
    }
    std::vector<std::string> all() const {
        std::lock_guard lock(mutex_);
        return ids_;
    }
    std::string last() const {
        std::lock_guard lock(mutex_);
        return ids_.back();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> ids_;
};

// A folder refreshed over and over, each new scan replacing the one before it (which is released,
// as the page does), while other scans start and are released mid-walk, files are trashed from
// whichever scan is current, and queries run on every id ever handed out. Every answer is one
// the command may give, every walk ends with its final event, and the registry ends holding only
// the scans nobody released.
TEST(Concurrency, RefreshesAndReleasesRaceScansQueriesAndTrash) {
    TempDir dir;
    constexpr int scan_count = 4;
    for (int s = 0; s < scan_count; ++s) make_tree(dir / ("root" + std::to_string(s)), 6, 30);
    Backend backend;

    IdList ids;
    std::mutex chain_mutex;
    std::string current = backend.scan(dir / "root0");
    ids.add(current);
    std::vector<std::shared_ptr<RecordingChannel>> channels;
    std::vector<std::string> running(scan_count);
    for (int s = 1; s < scan_count; ++s) {
        channels.push_back(std::make_shared<RecordingChannel>());
        running[s] = backend.start(dir / ("root" + std::to_string(s)), channels.back());
        ids.add(running[s]);
    }

    std::atomic<bool> stop = false;
    std::atomic<int> unexpected_answers = 0;
    const auto expect_one_of = [&](const CommandResult& result, std::initializer_list<std::string_view> kinds,
                                   std::string_view what) {
        if (is_one_of(result, kinds)) return;
        ++unexpected_answers;
        ADD_FAILURE() << what << ": " << result.body;
    };

    std::vector<std::thread> askers;
    for (int a = 0; a < 2; ++a) {
        askers.emplace_back([&, a] {
            for (int round = 0; !stop.load(); ++round) {
                const auto known = ids.all();
                const std::string& id = known[static_cast<std::size_t>(a + round) % known.size()];
                const CommandResult answers[] = {
                    backend.call("get_scan_summary", with_id(id)),
                    backend.call("get_children", with_id(id, R"(,"sort":["logicalBytes","desc"],"offset":0,"limit":50)")),
                    backend.call("get_top_items", with_id(id, R"(,"kind":"files","limit":20)")),
                    backend.call("get_errors", with_id(id, R"(,"offset":0,"limit":20)")),
                };
                for (const CommandResult& answer : answers) expect_one_of(answer, {"scanNotReady", "scanNotFound"}, id);
            }
        });
    }

    std::thread refresher([&] {
        for (int round = 0; round < 6; ++round) {
            auto channel = std::make_shared<RecordingChannel>();
            const std::string previous = [&] {
                std::lock_guard lock(chain_mutex);
                return current;
            }();
            const CommandResult result = backend.call(
                "refresh_folder",
                with_id(previous, R"(,"node_id":1,"progress_channel":)" + std::to_string(backend.channels.add(channel))));
            expect_one_of(result, {}, "refresh_folder");
            if (result.kind != CommandResult::Kind::ok) return;
            const std::string next = parse(result.body)["scanId"].GetString();
            ids.add(next);
            if (!channel->wait_for_end()) ++unexpected_answers;
            {
                std::lock_guard lock(chain_mutex);
                current = next;
            }
            expect_one_of(backend.call("release_scan", with_id(previous)), {}, "release_scan");
        }
    });
    std::thread releaser([&] {
        for (int s = 1; s < scan_count; s += 2)
            expect_one_of(backend.call("release_scan", with_id(running[static_cast<std::size_t>(s)])), {}, "release_scan");
    });
    // Every file of the refreshed folder, to check afterwards that only what was asked went.
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "root0"))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::atomic<int> trashed = 0;
    std::vector<std::string> asked_paths, trashed_paths;  // the trasher's own
    std::thread trasher([&] {
        // Nodes past the root's six folders are files in the first folders walked.
        for (std::uint32_t node = 7; node < 60; ++node) {
            const std::string id = [&] {
                std::lock_guard lock(chain_mutex);
                return current;
            }();
            // As the page does: the path it shows for the node, then the move of that path.
            const CommandResult chain = backend.call("get_node_path", with_id(id, R"(,"node_id":)" + std::to_string(node)));
            expect_one_of(chain, {"scanNotFound", "invalidNode"}, "get_node_path");
            if (chain.kind != CommandResult::Kind::ok) continue;
            const auto nodes = parse(chain.body);
            const std::string shown = nodes.GetArray()[nodes.Size() - 1]["path"].GetString();
            const CommandResult result = backend.call(
                "trash_item", with_id(id, R"(,"node_id":)" + std::to_string(node) + R"(,"expected_path":)" + json_string(shown)));
            trashed += result.kind == CommandResult::Kind::ok;
            asked_paths.push_back(shown);
            if (result.kind == CommandResult::Kind::ok) trashed_paths.push_back(shown);
#ifdef _WIN32
            if (is_one_of(result, {"trash"}) && result.kind == CommandResult::Kind::error) continue;
#endif
            // A file already trashed through an earlier scan is gone (unsafePath); the scan may
            // have been replaced and released in between (scanNotFound).
            expect_one_of(result, {"unsafePath", "scanNotFound", "invalidNode"}, "trash_item");
        }
    });

    refresher.join();
    releaser.join();
    trasher.join();
    for (const auto& channel : channels) EXPECT_TRUE(channel->wait_for_end());
    stop = true;
    for (auto& t : askers) t.join();

    EXPECT_EQ(unexpected_answers.load(), 0);
    const auto all = ids.all();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(scan_count + 6));
    const std::string last = ids.last();
    for (const std::string& id : all) {
        const CommandResult summary = backend.call("get_scan_summary", with_id(id));
        const bool kept = id == last || id == running[2];
        EXPECT_EQ(summary.kind, kept ? CommandResult::Kind::ok : CommandResult::Kind::error) << id << summary.body;
    }
    EXPECT_EQ((*backend.state->scans->lock())->size(), 2u);
    EXPECT_EQ(parse(backend.call("get_scan_summary", with_id(last)).body)["status"].GetString(), std::string("complete"));
#ifndef _WIN32
    EXPECT_GT(trashed.load(), 0);
#endif
    // Only what a move named is gone, and what a move answered ok for is. (A move whose scan was
    // released while it ran answers scanNotFound after the file went.)
    const auto named = [](const std::vector<std::string>& paths, const fs::path& file) {
        return std::ranges::find(paths, file.string()) != paths.end();
    };
    for (const fs::path& file : files) {
        EXPECT_TRUE(fs::exists(file) || named(asked_paths, file)) << file << " went without being asked for";
        EXPECT_FALSE(named(trashed_paths, file) && fs::exists(file)) << file << " is still there";
    }
}

// Holds up the thread that enters it until opened: a query or a disk as slow as a test needs.
class Hold {
public:
    void enter() {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    bool wait_entered() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return entered_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

// A scan file's bytes going to a disk that takes its time.
class HeldSink final : public ByteSink {
public:
    explicit HeldSink(Hold& hold) : hold_(hold) {}
    bool write(std::string_view) override {
        hold_.enter();
        return true;
    }

private:
    Hold& hold_;
};

// Trees are worked on outside the registry lock: while a query or an export is held up on one,
// a status poll, another query and the trash still answer.
TEST(Concurrency, CommandsAnswerWhileAQueryOrAnExportWorksOnATree) {
    TempDir dir;
    make_tree(dir / "root", 2, 4);
    Backend backend;
    const std::string id = backend.scan(dir / "root");
    struct Case {
        const char* label;
        std::function<void(Hold&)> work;
    };
    const Case cases[] = {
        {"a query", [&](Hold& hold) {
             (void)with_ready_tree(*backend.state, id, [&](const ScanTree&) -> std::expected<void, AppError> {
                 hold.enter();
                 return {};
             });
         }},
        {"an export", [&](Hold& hold) {
             HeldSink sink(hold);
             EXPECT_EQ(write_scan(*backend.state, id, sink), true);
         }},
    };
    for (const Case& c : cases) {
        Hold hold;
        std::thread worker([&] { c.work(hold); });
        ASSERT_TRUE(hold.wait_entered()) << c.label;
        auto answers = std::async(std::launch::async, [&] {
            return std::vector<CommandResult>{
                backend.call("get_scan_summary", with_id(id)),
                backend.call("get_children", with_id(id, R"(,"sort":["name","asc"],"offset":0,"limit":10)")),
                backend.call("trash_item", with_id(id, R"(,"node_id":100000)")),
            };
        });
        // Commands answer at once; the bound only keeps a regression from hanging the test.
        const bool answered = answers.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        hold.open();
        worker.join();
        EXPECT_TRUE(answered) << "the commands waited for " << c.label;
        const auto results = answers.get();
        EXPECT_EQ(results[0].kind, CommandResult::Kind::ok) << results[0].body;
        EXPECT_EQ(results[1].kind, CommandResult::Kind::ok) << results[1].body;
        EXPECT_TRUE(is_one_of(results[2], {"invalidNode"})) << results[2].body;
    }
}

}  // namespace
}  // namespace corvane::desktop::testing

// Several scans at once, with cancels, queries and trash racing the workers, from several command
// threads (the shell delivers commands on a small pool). Meant for the ThreadSanitizer build too.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "desktop/tests/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

// File sizes run from 0 to files_per_folder - 1 bytes, and the endings alternate. With 6 folders
// of 30 files that makes 180 files, from an empty f0.bin to f29.txt with 29 bytes in each folder.
void make_tree(const fs::path& root, int folders, int files_per_folder) {
    for (int d = 0; d < folders; ++d)
        for (int f = 0; f < files_per_folder; ++f)
            write_file(root / ("d" + std::to_string(d)) / ("f" + std::to_string(f) + (f % 2 ? ".txt" : ".bin")),
                       std::string(static_cast<std::size_t>(f), 'x'));
}

// True for a success or for an error of a listed kind, so an empty list admits success only. A
// result that is neither is refused before its body is parsed.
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
    // Sized up front, so the starter threads write separate elements and nothing reallocates under
    // them.
    std::vector<std::string> ids(scan_count);
    std::vector<std::thread> starters;
    for (int s = 0; s < scan_count; ++s) channels.push_back(std::make_shared<RecordingChannel>());
    for (int s = 0; s < scan_count; ++s)
        starters.emplace_back([&, s] { ids[s] = backend.start(dir / ("root" + std::to_string(s)), channels[s]); });
    // The ids must be complete before the askers and the canceller read them without a lock; the
    // joins guarantee it.
    for (auto& t : starters) t.join();

    std::atomic<bool> stop = false;
    std::atomic<int> unexpected_answers = 0;
    std::vector<std::thread> askers;
    for (int a = 0; a < 3; ++a) {
        askers.emplace_back([&, a] {
            // The askers begin at scans 0, 1 and 2 and move on by one each round, so they spread
            // over the scans instead of querying one together.
            for (int round = 0; !stop.load(); ++round) {
                const std::string& id = ids[static_cast<std::size_t>((a + round) % scan_count)];
                // Left without its closing brace: the calls below append their own fields and
                // close it.
                const std::string scan = R"({"scan_id":")" + id + "\"";
                const CommandResult answers[] = {
                    backend.call("get_scan_summary", scan + "}"),
                    backend.call("get_children", scan + R"(,"sort":["name","asc"],"offset":0,"limit":50})"),
                    backend.call("get_top_items", scan + R"(,"kind":"files","limit":20})"),
                    backend.call("get_extension_breakdown", scan + R"(,"limit":20})"),
                };
                // A query may come before its scan has a result, so scanNotReady is a fair answer.
                // Other errors are counted and checked after the threads have ended.
                for (const CommandResult& answer : answers)
                    if (!is_one_of(answer, {"scanNotReady"})) ++unexpected_answers;
            }
        });
    }
    std::thread canceller([&] {
        // Cancels scans 1 and 3. The empty list means a cancel must succeed even when it arrives
        // after the scan has ended.
        for (int s = 1; s < scan_count; s += 2)
            if (!is_one_of(backend.call("cancel_scan", R"({"scan_id":")" + ids[static_cast<std::size_t>(s)] + "\"}"), {}))
                ++unexpected_answers;
    });
    std::atomic<int> trashed = 0;
    std::thread trasher([&] {
        // Tries nodes 1 to 39 of the finished scan. Its folder, root0, is also being walked by the
        // first running scan, so entries can vanish under that walk.
        for (std::uint32_t node = 1; node < 40; ++node) {
            const CommandResult result = backend.call(
                "trash_item", R"({"scan_id":")" + finished + R"(","node_id":)" + std::to_string(node) + "}");
            trashed += result.kind == CommandResult::Kind::ok;
#ifdef _WIN32
            // Where the shell has no recycle bin (wine), every move fails with its text.
            if (is_one_of(result, {"trash"}) && result.kind == CommandResult::Kind::error) continue;
#endif
            // Trashing a folder first makes the later nodes below it vanish: unsafePath.
            if (!is_one_of(result, {"unsafePath"})) ++unexpected_answers;
        }
    });
    canceller.join();
    trasher.join();
    for (const auto& channel : channels) EXPECT_TRUE(channel->wait_for_end());
    // Set after every channel has seen its end, so the queries keep coming until all scans are
    // over. Joining the askers before this would wait forever.
    stop = true;
    for (auto& t : askers) t.join();

    EXPECT_EQ(unexpected_answers.load(), 0);
    for (int s = 0; s < scan_count; ++s) {
        const auto status = parse(backend.call("get_scan_summary", R"({"scan_id":")" + ids[s] + "\"}").body);
        const std::string phase = status["status"].GetString();
        // A cancel can lose the race against the end of its scan, so both phases are accepted, but
        // the channel's last message must agree with the phase.
        EXPECT_TRUE(phase == "complete" || phase == "cancelled") << phase;
        EXPECT_EQ(type_of(channels[s]->messages().back()), phase == "complete" ? "completed" : "cancelled");
    }
    // The finished scan must be stale exactly when something was trashed from it.
    EXPECT_EQ(parse(backend.call("get_scan_summary", R"({"scan_id":")" + finished + "\"}").body)["stale"].GetBool(),
              trashed.load() > 0);
#ifndef _WIN32
    // Without one success the trash calls would have raced nothing.
    EXPECT_GT(trashed.load(), 0);
#endif
}

}  // namespace
}  // namespace corvane::desktop::testing

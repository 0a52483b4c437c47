// The read-ahead must not change anything a walk produces: the same tree, the same errors and
// the same events in the same order, whatever the number of threads.
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <system_error>

#include "core/testing/scan_fixture.hpp"
#include "core/walk/read_ahead.hpp"
#include "core/testing/thread_starter.hpp"

namespace corvane {
namespace {

using testing::dump;
using testing::expect_consistent;
using testing::Recorder;
using testing::TempTree;

// A deterministic tree of a few thousand entries: wide and narrow folders, a deep chain, hidden
// entries, links to folders, to files, dangling and back to ancestors.
void generate(const TempTree& t) {
    std::mt19937 random(42);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::vector<std::string> queue{""};
    int made = 0;
    while (!queue.empty() && made < 4000) {
        std::string dir = queue.back();
        queue.pop_back();
        std::string prefix = dir.empty() ? "" : dir + "/";
        int files = pick(0, 10) == 0 ? pick(200, 600) : pick(0, 25);
        for (int i = 0; i < files; ++i, ++made) {
            t.file(prefix + (pick(0, 30) == 0 ? "." : "") + "f" + std::to_string(i) + ".txt", std::string(pick(0, 300), 'x'));
        }
        int subdirs = std::count(dir.begin(), dir.end(), '/') >= 6 ? 0 : pick(0, 4) + (queue.size() < 3 ? 2 : 0);
        for (int j = 0; j < subdirs; ++j, ++made) {
            std::string sub = prefix + (pick(0, 20) == 0 ? "." : "") + "d" + std::to_string(j);
            t.dir(sub);
            queue.insert(queue.begin() + pick(0, static_cast<int>(queue.size())), sub);
        }
        if (pick(0, 8) == 0) t.link(".", prefix + "self");
        if (pick(0, 8) == 0) t.link("f0.txt", prefix + "to-file");
        if (pick(0, 12) == 0) t.link("nowhere", prefix + "dangling");
        if (!dir.empty() && pick(0, 10) == 0) t.link("..", prefix + "up");
    }
    std::string chain = "deep";
    for (int depth = 0; depth < 150; ++depth, chain += "/n") t.dir(chain);
    t.file(chain + "/bottom", "end");
}

struct WalkResult {
    std::string tree;
    std::vector<std::string> events;
};

WalkResult walk(const std::string& root, const ScanOptions& options, unsigned threads) {
    Recorder r;
    auto tree = scan(root, options, nullptr, r.sink(), WalkConfig{threads});
    EXPECT_TRUE(tree.has_value());
    if (!tree) return {};
    expect_consistent(*tree, r.lines);
    return {dump(*tree), std::move(r.lines)};
}

TEST(ReadAhead, ResultsAreIdenticalToTheSingleThreadedWalk) {
    TempTree t;
    generate(t);
    for (bool follow : {false, true}) {
        for (bool hidden : {true, false}) {
            ScanOptions options{hidden, false, follow, true};
            WalkResult single = walk(t.path(), options, 1);
            ASSERT_GT(single.events.size(), 500u);
            for (unsigned threads : {2u, 3u, 8u}) {
                WalkResult parallel = walk(t.path(), options, threads);
                EXPECT_EQ(parallel.tree, single.tree) << threads << " threads, follow " << follow;
                EXPECT_TRUE(parallel.events == single.events) << threads << " threads, follow " << follow;
            }
        }
    }
}

TEST(ReadAhead, CancelFromAnotherThreadEndsTheWalkPromptly) {
    TempTree t;
    generate(t);
    for (unsigned threads : {1u, 2u, 4u}) {
        CancelFlag cancel{false};
        std::thread canceller;
        Recorder r;
        ProgressSink sink = [&](const ScanEvent& e) {
            r.lines.push_back(json::to_json(e));
            if (r.lines.size() == 500) canceller = std::thread([&] { cancel.store(true); });
        };
        auto tree = scan(t.path(), ScanOptions{true, false, false, true}, &cancel, sink, WalkConfig{threads});
        canceller.join();
        ASSERT_TRUE(tree.has_value());
        EXPECT_TRUE(tree->cancelled());
        expect_consistent(*tree, r.lines);
    }
}

// Lists every directory below `root` through the read-ahead, depth first as the ordered pass
// does, and answers how many entries it saw.
std::shared_ptr<detail::DirTask> root_task_of(const std::string& root) {
    auto task = std::make_shared<detail::DirTask>();
    task->path = root;
    // A folder is read only when it is the one recorded: the root's identity as the walk reads it.
    const auto metadata = detail::read_metadata(root, {});
    EXPECT_TRUE(metadata.has_value());
    if (metadata) {
        task->device = metadata->device;
        task->inode = metadata->inode;
    }
    return task;
}

std::size_t entries_through(detail::ReadAhead& read_ahead, const std::string& root) {
    auto root_task = root_task_of(root);
    std::vector<std::shared_ptr<detail::DirTask>> stack{root_task};
    std::size_t entries = 0;
    while (!stack.empty()) {
        auto task = std::move(stack.back());
        stack.pop_back();
        read_ahead.acquire(task);
        entries += task->entry_count;
        for (auto it = task->subdirs.rbegin(); it != task->subdirs.rend(); ++it) stack.push_back(*it);
        read_ahead.release(*task);
    }
    read_ahead.stop();
    return entries;
}

// Workers read the pending directory the walk reaches first: the order they compare by must be
// the ordered pass's own, also past 256 subdirectories in one folder.
TEST(ReadAhead, PendingDirectoriesCompareInWalkOrder) {
    TempTree t;
    generate(t);
    for (int i = 0; i < 300; ++i) t.dir("wide/d" + std::to_string(i) + "/inner");
    const detail::WalkContext context{};
    detail::ListingPool pool;
    detail::ReadAhead alone(0, context, pool);
    auto root_task = root_task_of(t.path());
    std::vector<std::shared_ptr<detail::DirTask>> stack{root_task};
    std::vector<std::shared_ptr<detail::DirTask>> walked;
    while (!stack.empty()) {
        auto task = std::move(stack.back());
        stack.pop_back();
        alone.acquire(task);
        for (auto it = task->subdirs.rbegin(); it != task->subdirs.rend(); ++it) stack.push_back(*it);
        alone.release(*task);
        walked.push_back(std::move(task));
    }
    alone.stop();
    ASSERT_GT(walked.size(), 800u);
    for (std::size_t i = 1; i < walked.size(); ++i) {
        EXPECT_TRUE(detail::walks_before(*walked[i - 1], *walked[i])) << walked[i - 1]->path << " / " << walked[i]->path;
        EXPECT_FALSE(detail::walks_before(*walked[i], *walked[i - 1])) << walked[i]->path;
    }
}

TEST(ReadAhead, ThreadsThatCannotBeStartedLeaveTheirWorkToTheOthers) {
    TempTree t;
    generate(t);
    const detail::WalkContext context{};
    detail::ListingPool pool;
    detail::ReadAhead alone(0, context, pool);
    const std::size_t expected = entries_through(alone, t.path());
    ASSERT_GT(expected, 3000u);
    for (unsigned available : {0u, 1u, 2u}) {
        detail::ReadAhead read_ahead(4, context, pool, testing::starter_with(available));
        EXPECT_EQ(read_ahead.workers(), available);
        EXPECT_EQ(entries_through(read_ahead, t.path()), expected) << available << " threads";
    }
}

}  // namespace
}  // namespace corvane

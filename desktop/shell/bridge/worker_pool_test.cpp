// The command pool: jobs run on its threads, a job that throws leaves its thread working, and a
// system that gives fewer threads than asked for gives a smaller pool, or a clean error.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "desktop/shell/bridge/worker_pool.hpp"
#include "core/testing/thread_starter.hpp"

namespace corvane::shell {
namespace {

TEST(WorkerPool, AJobThatThrowsLeavesItsThreadRunningTheNextJobs) {
    std::atomic<int> ran{0};
    {
        WorkerPool pool(1);
        pool.submit([] { throw std::runtime_error("injected failure"); });
        for (int i = 0; i < 10; ++i) pool.submit([&] { ++ran; });
    }  // runs what is queued, then joins
    EXPECT_EQ(ran.load(), 10);
}

TEST(WorkerPool, RunsWithTheThreadsTheSystemGivesAndFailsCleanlyWithNone) {
    for (unsigned available : {1u, 3u}) {
        std::atomic<int> ran{0};
        {
            WorkerPool pool(4, testing::starter_with(available));
            EXPECT_EQ(pool.size(), available);
            for (int i = 0; i < 20; ++i) pool.submit([&] { ++ran; });
        }
        EXPECT_EQ(ran.load(), 20) << available << " threads";
    }
    EXPECT_THROW(WorkerPool(4, testing::starter_with(0)), std::system_error);
}

}  // namespace
}  // namespace corvane::shell

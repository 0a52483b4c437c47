#include "backend/registry/poison_lock.hpp"

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace corvane::desktop {
namespace {

void fail_while_holding(PoisonLock<int>& lock) {
    try {
        auto guard = lock.lock();
        ASSERT_TRUE(guard);
        **guard = 7;
        throw std::runtime_error("task failed");
    } catch (const std::runtime_error&) {
    }
}

TEST(PoisonLock, GuardsTheValueAndStaysCleanWithoutFailures) {
    PoisonLock<int> lock(1);
    {
        auto guard = lock.lock();
        ASSERT_TRUE(guard);
        **guard += 1;
    }
    auto again = lock.lock();
    ASSERT_TRUE(again);
    EXPECT_EQ(**again, 2);
    EXPECT_FALSE(lock.poisoned());
}

TEST(PoisonLock, AFailureWhileHoldingPoisonsEveryLaterAcquisition) {
    PoisonLock<int> lock(0);
    fail_while_holding(lock);
    EXPECT_TRUE(lock.poisoned());
    EXPECT_FALSE(lock.lock());
    EXPECT_FALSE(lock.lock()) << "the mark stays";
    // Another thread sees it too, and is not left waiting on a lock that was never released.
    bool seen_poisoned = false;
    std::thread([&] { seen_poisoned = !lock.lock(); }).join();
    EXPECT_TRUE(seen_poisoned);
}

TEST(PoisonLock, AnExceptionCaughtInsideTheSectionDoesNotPoison) {
    PoisonLock<int> lock(0);
    {
        auto guard = lock.lock();
        ASSERT_TRUE(guard);
        try {
            throw std::runtime_error("handled");
        } catch (const std::runtime_error&) {
        }
    }
    EXPECT_TRUE(lock.lock());
}

// A lock taken and released by a destructor that runs while an exception unwinds the stack
// completes its work normally: only a section left by an exception poisons.
struct UsesLockWhenDestroyed {
    PoisonLock<int>& lock;
    ~UsesLockWhenDestroyed() {
        auto guard = lock.lock();
        if (guard) **guard = 42;
    }
};

TEST(PoisonLock, ASectionEnteredAndLeftDuringUnwindingDoesNotPoison) {
    PoisonLock<int> lock(0);
    try {
        UsesLockWhenDestroyed user{lock};
        throw std::runtime_error("unrelated");
    } catch (const std::runtime_error&) {
    }
    auto guard = lock.lock();
    ASSERT_TRUE(guard);
    EXPECT_EQ(**guard, 42);
}

}  // namespace
}  // namespace corvane::desktop

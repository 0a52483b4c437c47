// A mutual-exclusion lock around a value that poisons: when a thread leaves the guarded section
// by an exception, the lock is marked poisoned for good, and every later acquisition reports it.
// std::mutex alone cannot tell, so the guard compares std::uncaught_exceptions() on the way out
// with the count it saw on the way in.
#pragma once

#include <atomic>
#include <expected>
#include <mutex>
#include <utility>

namespace corvane::desktop {

struct Poisoned {
    friend bool operator==(Poisoned, Poisoned) = default;
};

template <class T>
class PoisonLock {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)),
              exceptions_on_entry_(other.exceptions_on_entry_) {}
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (owner_ && std::uncaught_exceptions() > exceptions_on_entry_)
                owner_->poisoned_.store(true, std::memory_order_relaxed);
        }
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        friend class PoisonLock;
        explicit Guard(PoisonLock& owner)
            : owner_(&owner), lock_(owner.mutex_), exceptions_on_entry_(std::uncaught_exceptions()) {}
        PoisonLock* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_on_entry_;
    };

    PoisonLock() = default;
    explicit PoisonLock(T value) : value_(std::move(value)) {}
    PoisonLock(const PoisonLock&) = delete;
    PoisonLock& operator=(const PoisonLock&) = delete;

    // Waits for the lock. A poisoned lock is released again at once and reported.
    std::expected<Guard, Poisoned> lock() {
        Guard guard(*this);
        if (poisoned_.load(std::memory_order_relaxed)) return std::unexpected(Poisoned{});
        return guard;
    }
    bool poisoned() const { return poisoned_.load(std::memory_order_relaxed); }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_ = false;
    T value_{};
};

}  // namespace corvane::desktop

// A system that runs out of threads, for the tests of code that must work on with fewer.
#pragma once

#include <cerrno>
#include <functional>
#include <memory>
#include <system_error>

#include "core/platform/thread_start.hpp"

namespace corvane::testing {

// Gives only `available` threads, then refuses like pthread_create does.
inline StartThread starter_with(unsigned available) {
    auto left = std::make_shared<unsigned>(available);
    return [left](std::function<void()> body) {
        if (*left == 0) throw std::system_error(EAGAIN, std::generic_category(), "no thread left");
        --*left;
        return start_thread(std::move(body));
    };
}

}  // namespace corvane::testing

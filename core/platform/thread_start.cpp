/*
 * Starts a batch of threads through a replaceable starter; those already running stay in the
 * caller's vector when a later one is refused.
 */
#include "core/platform/thread_start.hpp"

namespace corvane {

std::jthread start_thread(std::function<void()> body) { return std::jthread(std::move(body)); }

std::optional<std::system_error> start_threads(std::vector<std::jthread>& threads, unsigned count,
                                               const std::function<void()>& body, const StartThread& start) {
    // With the room reserved first, push_back never has to reallocate while it takes over a
    // running thread.
    threads.reserve(threads.size() + count);
    for (unsigned i = 0; i < count; ++i) {
        try {
            threads.push_back(start(body));
        } catch (const std::system_error& refused) {
            return refused;
        }
    }
    return std::nullopt;
}

}  // namespace corvane

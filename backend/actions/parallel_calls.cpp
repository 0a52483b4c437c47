/*
 * Threads draw indexes from one shared atomic counter, so none is handed out twice.
 */
#include "backend/actions/parallel_calls.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "core/platform/thread_start.hpp"

namespace corvane::desktop {

void call_in_parallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& call) {
    std::atomic<std::size_t> next = 0;
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) call(i);
    };
    // Declared after next and work, so its threads join before those are destroyed.
    std::vector<std::jthread> started;
    // The caller takes a share: 3 calls on 8 threads ask for 2 extra.
    const auto extra = static_cast<unsigned>(std::min<std::size_t>(count, threads)) - (count > 0 ? 1 : 0);
    start_threads(started, extra, work);
    work();
}

}  // namespace corvane::desktop

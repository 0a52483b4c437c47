// Starting threads when the system may give fewer than asked for.
#pragma once

#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace corvane {

// Starts one thread running `body`; throws std::system_error when the system has none to give.
// Tests pass their own to play a system that runs out.
using StartThread = std::function<std::jthread(std::function<void()> body)>;
std::jthread start_thread(std::function<void()> body);

// Appends up to `count` threads running `body` to `threads`, stopping at the first one the
// system refuses. Answers that refusal, or nothing when every thread was started.
std::optional<std::system_error> start_threads(std::vector<std::jthread>& threads, unsigned count,
                                               const std::function<void()>& body,
                                               const StartThread& start = start_thread);

}  // namespace corvane

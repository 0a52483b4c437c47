// Running many slow system calls at once: calls that wait on the file system's journal (a flush,
// an unlink after one) are served together when they wait together.
#pragma once

#include <cstddef>
#include <functional>

namespace corvane::desktop {

// Calls `call(i)` for every i below `count`, on up to `threads` threads at once, the calling
// thread among them; returns when all are done. Threads the system refuses are done without.
void call_in_parallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& call);

}  // namespace corvane::desktop

// The one road from any thread to the GTK main thread.
#pragma once

#include <functional>

namespace corvane::shell {

// Runs `task` on the thread of the default main context, at the next turn of the event loop.
// Safe to call from any thread; tasks run in the order they were handed in.
void run_on_main(std::function<void()> task);

}  // namespace corvane::shell

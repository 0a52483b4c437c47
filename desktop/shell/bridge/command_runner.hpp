// The road of one page command across threads: it runs on the command pool, and its answer goes
// back on the main thread, where the page's reply may be touched.
#pragma once

#include <functional>
#include <string>

#include "desktop/shell/app_config.hpp"
#include "desktop/shell/bridge/worker_pool.hpp"

namespace corvane::shell {

using CommandAnswer = std::function<void(const desktop::CommandResult& result)>;

// Runs the command on the pool and calls `answer` exactly once, on the main thread, which also
// releases it (and the last reference to whatever it holds). A command that throws answers an
// internal AppError instead of ending the program.
void run_command(WorkerPool& pool, CommandHandler commands, desktop::ChannelResolver channels, std::string name,
                 std::string args, CommandAnswer answer);

}  // namespace corvane::shell

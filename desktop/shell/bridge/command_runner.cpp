/*
 * Runs a command on the pool and brings its result back to the main thread, where the answer
 * callback is called. Exceptions become error results first, so a throwing command is still
 * answered.
 */
#include "desktop/shell/bridge/command_runner.hpp"

#include <exception>

#include "backend/errors/app_error.hpp"
#include "desktop/shell/main_thread.hpp"

namespace corvane::shell {
namespace {

using desktop::CommandResult;

CommandResult internal_error(std::string message) {
    return {CommandResult::Kind::error, desktop::to_json(desktop::AppError{desktop::AppError::Kind::internal, std::move(message)})};
}

// An exception leaving here would skip the hand-back in run_command and leave the page's promise
// unsettled. One not derived from std::exception offers no message to read, so it gets a fixed
// text.
CommandResult run_guarded(const CommandHandler& commands, const std::string& name, const std::string& args,
                          const desktop::ChannelResolver& channels) {
    try {
        return commands(name, args, channels);
    } catch (const std::exception& error) {
        return internal_error(std::string("internal error: ") + error.what());
    } catch (...) {
        return internal_error("internal error");
    }
}

}  // namespace

void run_command(WorkerPool& pool, CommandHandler commands, desktop::ChannelResolver channels, std::string name,
                 std::string args, CommandAnswer answer) {
    // The task is mutable so that it can move its captures on; otherwise the moves inside would
    // copy.
    pool.submit([commands = std::move(commands), channels = std::move(channels), name = std::move(name),
                 args = std::move(args), answer = std::move(answer)]() mutable {
        auto result = run_guarded(commands, name, args, channels);
        run_on_main([answer = std::move(answer), result = std::move(result)] { answer(result); });
    });
}

}  // namespace corvane::shell

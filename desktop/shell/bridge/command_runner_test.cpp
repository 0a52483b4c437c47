// A page command's road: run on the pool, answered on the main thread, and answered internal
// when the command throws. The test's thread runs the default main context, as GTK's would.
#include <gtest/gtest.h>

#include <glib.h>

#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "desktop/shell/bridge/command_runner.hpp"

namespace corvane::shell {
namespace {

using desktop::CommandResult;

TEST(CommandRunner, CommandsRunOnThePoolAndAnswerOnTheMainThreadOnce) {
    const auto main_thread = std::this_thread::get_id();
    std::mutex mutex;
    std::set<std::thread::id> command_threads;
    CommandHandler commands = [&](std::string_view name, std::string_view args,
                                  const desktop::ChannelResolver&) -> CommandResult {
        {
            std::lock_guard lock(mutex);
            command_threads.insert(std::this_thread::get_id());
        }
        if (name == "throw") throw std::runtime_error("injected failure");
        return {CommandResult::Kind::ok, std::string(args)};
    };

    constexpr int count = 64;
    std::vector<CommandResult> answers(count);
    std::vector<int> times_answered(count, 0);
    int answered = 0;
    {
        WorkerPool pool(4);
        for (int i = 0; i < count; ++i) {
            run_command(pool, commands, {}, i % 8 == 0 ? "throw" : "echo", std::to_string(i),
                        [&, i](const CommandResult& result) {
                            EXPECT_EQ(std::this_thread::get_id(), main_thread);
                            answers[i] = result;
                            ++times_answered[i];
                            ++answered;
                        });
        }
        while (answered < count) g_main_context_iteration(nullptr, TRUE);
    }
    // Nothing is answered twice, even once the pool has stopped.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }

    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(times_answered[i], 1) << i;
        const CommandResult expected =
            i % 8 == 0 ? CommandResult{CommandResult::Kind::error,
                                       R"({"kind":"internal","message":{"message":"internal error: injected failure"}})"}
                       : CommandResult{CommandResult::Kind::ok, std::to_string(i)};
        EXPECT_EQ(answers[i], expected) << i;
    }
    EXPECT_EQ(command_threads.count(main_thread), 0u);
}

}  // namespace
}  // namespace corvane::shell

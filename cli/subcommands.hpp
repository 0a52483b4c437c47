// The subcommands of corvane-cli. Each takes the arguments after its own name and returns the
// process exit status: 0 done, 1 failed, 2 bad usage.
#pragma once

#include <span>
#include <string_view>

namespace corvane::cli {

using Arguments = std::span<const std::string_view>;

struct Subcommand {
    std::string_view name;
    std::string_view summary;  // one line for the list of subcommands
    int (*run)(Arguments arguments);
};

inline constexpr int exit_ok = 0;
inline constexpr int exit_failed = 1;
inline constexpr int exit_usage = 2;

int run_scan(Arguments arguments);
int run_serve(Arguments arguments);
int run_diff(Arguments arguments);

}  // namespace corvane::cli

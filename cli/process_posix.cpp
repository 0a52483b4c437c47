/*
 * Copies the arguments unchanged and, on request, ignores SIGPIPE.
 */
#include "cli/process.hpp"

#include <csignal>

namespace corvane::cli {

// With argc 0 the range is empty.
std::vector<std::string> prepare_process(int argc, char** argv) { return {argv + (argc > 0 ? 1 : 0), argv + argc}; }

void ignore_closed_output() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace corvane::cli

/*
 * Asks the system about the descriptor under a stdio stream: whether it is a terminal, and how
 * wide.
 */
#include "cli/terminal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

namespace corvane::cli {

bool is_terminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

unsigned terminal_columns(std::FILE* stream) {
    winsize size{};
    // The call can succeed and still report 0 columns, which counts as unknown.
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace corvane::cli

/*
 * Answers through the C runtime's descriptor and the console handle behind it; a stream sent to a
 * file or pipe has no console, so its width is 80.
 */
#include "cli/terminal.hpp"

#include <windows.h>

#include <io.h>

namespace corvane::cli {

bool is_terminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

unsigned terminal_columns(std::FILE* stream) {
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (console != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(console, &info)) {
        // Both edges belong to the window: Left 0 and Right 119 make 120 columns. The scroll
        // buffer may be wider than that.
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0) return static_cast<unsigned>(columns);
    }
    return 80;
}

}  // namespace corvane::cli

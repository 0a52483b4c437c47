// What the command line needs to know about the terminal it writes to.
#pragma once

#include <cstdio>

namespace corvane::cli {

bool is_terminal(std::FILE* stream);
// The terminal's width in columns; 80 when it cannot be asked.
unsigned terminal_columns(std::FILE* stream);

}  // namespace corvane::cli

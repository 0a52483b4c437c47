// Standard output through one large buffer, so a report or a stream of a million event lines
// leaves in few large writes.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace corvane::cli {

// Call before anything is written to standard output.
void use_large_stdout_buffer();
void write_stdout(std::string_view bytes);
// Pushes what is buffered to the system now (for readers that follow the output live).
void flush_stdout();
// Flushes and reports whether everything written so far reached the system; the error is the
// system's text for the first failure.
std::expected<void, std::string> finish_stdout();

}  // namespace corvane::cli

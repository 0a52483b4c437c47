#include "cli/stdout_buffer.hpp"

#include <cerrno>
#include <cstdio>

#include "core/records/records.hpp"

namespace corvane::cli {
namespace {

constexpr std::size_t buffer_size = std::size_t{1} << 20;
// Given to the C library rather than left for it to allocate: asked for a buffer of its own, it
// keeps the file's block size (4 KiB) whatever size is asked for. Static, so that it outlives the
// final flush at exit.
char buffer[buffer_size];
int first_error = 0;

void remember_error() {
    if (first_error == 0) first_error = errno != 0 ? errno : EIO;
}

}  // namespace

void use_large_stdout_buffer() { std::setvbuf(stdout, buffer, _IOFBF, buffer_size); }

void write_stdout(std::string_view bytes) {
    if (bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) remember_error();
}

void flush_stdout() {
    if (std::fflush(stdout) != 0) remember_error();
}

std::expected<void, std::string> finish_stdout() {
    flush_stdout();
    if (first_error != 0) return std::unexpected(os_error_text(first_error));
    return {};
}

}  // namespace corvane::cli

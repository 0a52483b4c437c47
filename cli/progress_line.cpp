#include "cli/progress_line.hpp"

#include <string>

#include "cli/display_text.hpp"
#include "cli/units.hpp"

namespace corvane::cli {
namespace {

constexpr auto redraw_interval = std::chrono::milliseconds(100);
// Reading the clock for every entry would cost more than drawing; look every so many entries.
constexpr std::uint32_t clock_every = 256;
constexpr std::string_view erase_line = "\r\x1b[K";

}  // namespace

void ProgressLine::update(std::uint64_t entries, std::uint64_t bytes, std::string_view current_path) {
    if (drawn_ && ++calls_ % clock_every != 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_draw_ < redraw_interval) return;
    last_draw_ = now;
    draw(entries, bytes, current_path);
}

void ProgressLine::draw(std::uint64_t entries, std::uint64_t bytes, std::string_view current_path) {
    std::string line(erase_line);
    const std::string counters = "Scanning: " + format_count(entries) + " entries, " + format_bytes(bytes) + "  ";
    line += counters;
    // The last column stays free so the terminal never wraps the line.
    const std::size_t room = columns_ > counters.size() + 1 ? columns_ - counters.size() - 1 : 0;
    line += keep_end(display_text(current_path), room);
    std::fwrite(line.data(), 1, line.size(), terminal_);
    std::fflush(terminal_);
    drawn_ = true;
}

void ProgressLine::clear() {
    if (!drawn_) return;
    std::fwrite(erase_line.data(), 1, erase_line.size(), terminal_);
    std::fflush(terminal_);
    drawn_ = false;
}

}  // namespace corvane::cli

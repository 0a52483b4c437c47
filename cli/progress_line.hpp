// One line on a terminal that shows how far a scan has come, redrawn a few times a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace corvane::cli {

class ProgressLine {
public:
    ProgressLine(std::FILE* terminal, unsigned columns) : terminal_(terminal), columns_(columns) {}

    // Called for every recorded entry; redraws only when enough time has passed.
    void update(std::uint64_t entries, std::uint64_t bytes, std::string_view current_path);
    // Removes the line, leaving the cursor where the line began.
    void clear();

private:
    void draw(std::uint64_t entries, std::uint64_t bytes, std::string_view current_path);

    std::FILE* terminal_;
    unsigned columns_;
    std::uint32_t calls_ = 0;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace corvane::cli

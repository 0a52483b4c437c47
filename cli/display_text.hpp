// Names and paths for a terminal: text with invalid UTF-8 replaced by U+FFFD and control
// characters shown as '?', so a file name cannot move the cursor or change the terminal's state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::cli {

std::string display_text(std::string_view raw_bytes);
// Code points in valid UTF-8 text: the columns it takes, near enough for Latin and most scripts.
std::size_t text_columns(std::string_view text);
// Keeps the end of `text` within `columns`, marking the cut with "…" at the front.
std::string keep_end(std::string_view text, std::size_t columns);

}  // namespace corvane::cli

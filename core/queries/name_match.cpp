#include "core/queries/name_match.hpp"

#include <cstdint>

#include "core/records/text.hpp"

namespace corvane {
namespace {


// The length of the character that begins with `lead` in valid UTF-8.
constexpr std::size_t character_length(char lead) noexcept {
    const auto byte = static_cast<std::uint8_t>(lead);
    return byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
}

// Whether `name` contains `folded` (already lowered) once its own ASCII letters are lowered.
// Both are valid UTF-8, so a match found byte by byte always starts at a character: the first
// byte of the text is never a continuation byte.
bool contains_folded(std::string_view name, std::string_view folded) noexcept {
    if (folded.size() > name.size()) return false;
    const char first = folded.front();
    const std::size_t last_start = name.size() - folded.size();
    for (std::size_t at = 0; at <= last_start; ++at) {
        if (fold_ascii(name[at]) != first) continue;
        std::size_t k = 1;
        while (k < folded.size() && fold_ascii(name[at + k]) == folded[k]) ++k;
        if (k == folded.size()) return true;
    }
    return false;
}

constexpr bool is_continuation(char c) noexcept { return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80; }

// Whether `name` begins, or ends, with characters that `piece` (a lowered glob without `*`)
// matches: necessary for the whole name to match a glob that begins, or ends, with that piece.
bool begins_with_piece(std::string_view name, std::string_view piece) noexcept {
    std::size_t n = 0;
    for (char c : piece) {
        if (n == name.size()) return false;
        if (c == '?') {
            n += character_length(name[n]);
        } else if (fold_ascii(name[n]) == c) {
            ++n;
        } else {
            return false;
        }
    }
    return true;
}

bool ends_with_piece(std::string_view name, std::string_view piece) noexcept {
    std::size_t n = name.size();
    for (auto it = piece.rbegin(); it != piece.rend(); ++it) {
        if (n == 0) return false;
        if (*it == '?') {
            --n;
            while (n > 0 && is_continuation(name[n])) --n;
        } else if (fold_ascii(name[n - 1]) == *it) {
            --n;
        } else {
            return false;
        }
    }
    return true;
}

// Whether the whole of `name` matches `pattern` (already lowered). One pass with a single
// backtracking point: on a mismatch the latest `*` takes one more character and the rest is
// tried again from there, which decides `*`/`?` globs without recursion. Positions in `name`
// only ever move by whole characters at `?` and `*`, so `?` always takes one character.
bool glob_matches(std::string_view name, std::string_view pattern) noexcept {
    constexpr std::size_t none = std::string_view::npos;
    std::size_t p = 0, n = 0;
    std::size_t star = none, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += character_length(name[n]);
        } else if (p < pattern.size() && pattern[p] == fold_ascii(name[n])) {
            ++p;
            ++n;
        } else if (star != none) {
            p = star + 1;
            resume += character_length(name[resume]);
            n = resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

std::optional<SearchTextProblem> search_text_problem(std::string_view text) {
    if (text.empty()) return SearchTextProblem::empty;
    if (text.size() > max_search_text_bytes) return SearchTextProblem::too_long;
    if (!is_valid_utf8(text)) return SearchTextProblem::not_utf8;
    return std::nullopt;
}

NameMatch::NameMatch(std::string_view text) : glob_(text.find_first_of("*?") != std::string_view::npos) {
    folded_.reserve(text.size());
    for (char c : text) folded_ += fold_ascii(c);
    if (!glob_) return;
    const std::size_t first_star = folded_.find('*');
    head_size_ = first_star == std::string::npos ? folded_.size() : first_star;
    tail_size_ = first_star == std::string::npos ? folded_.size() : folded_.size() - folded_.rfind('*') - 1;
}

bool NameMatch::matches(std::string_view name) const {
    if (!glob_) return contains_folded(name, folded_);
    // Most names fail at one end ("*.so" needs one look at the last three bytes), which is far
    // cheaper than the whole match.
    const std::string_view pattern = folded_;
    if (!begins_with_piece(name, pattern.substr(0, head_size_)) ||
        !ends_with_piece(name, pattern.substr(pattern.size() - tail_size_)))
        return false;
    return glob_matches(name, pattern);
}

}  // namespace corvane

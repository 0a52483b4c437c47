// Raw bytes to text: invalid UTF-8 sequences become U+FFFD; ASCII case folding.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

bool is_valid_utf8(std::string_view bytes);
// Appends the text form of `bytes` to `out`: each maximal invalid subsequence becomes U+FFFD
// (the same substitution as the WHATWG / Unicode "maximal subpart" practice).
void append_lossy_utf8(std::string& out, std::string_view bytes);
std::string lossy_utf8(std::string_view bytes);

// ASCII letters only are folded, as names are matched, compared and grouped: every other byte,
// and so every character beyond ASCII, stays as it is.
constexpr char fold_ascii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
// `text` with its ASCII letters lowered, into `out`.
void lower_ascii(std::string_view text, std::string& out);

}  // namespace corvane

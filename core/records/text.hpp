// Raw bytes to text: invalid UTF-8 sequences become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

bool is_valid_utf8(std::string_view bytes);
// Appends the text form of `bytes` to `out`: each maximal invalid subsequence becomes U+FFFD
// (the same substitution as the WHATWG / Unicode "maximal subpart" practice).
void append_lossy_utf8(std::string& out, std::string_view bytes);
std::string lossy_utf8(std::string_view bytes);

}  // namespace corvane

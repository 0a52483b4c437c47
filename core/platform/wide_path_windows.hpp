// Names and paths between the tree's bytes and the system's UTF-16.
//
// The tree keeps names as UTF-8. A Windows name may hold a UTF-16 surrogate that has no partner,
// which no UTF-8 text can carry; such a code unit is kept as the three bytes that encode its
// value (ED A0..BF 80..BF, the generalised form of UTF-8), so converting back gives the very
// same UTF-16 and the path still reaches the entry. Those bytes are not valid UTF-8, so the text
// shown for them is U+FFFD, as for raw bytes on Linux.
#pragma once

#include <string>
#include <string_view>

namespace corvane::detail {

// UTF-16 to bytes as above; appends to `out`.
void append_utf8(std::string& out, std::wstring_view wide);
std::string to_utf8(std::wstring_view wide);

// Bytes to UTF-16: UTF-8 and the surrogate form above come back exactly; any other invalid byte
// becomes U+FFFD (such a path names nothing that a listing gave).
std::wstring to_wide(std::string_view bytes);

// The extended-length form of `path` that the system takes without a length limit: \\?\ before
// an absolute drive path, \\?\UNC\ before a share's; a relative path is made absolute first, and
// '/' becomes '\' (the extended form takes no other separator). A path already in that form is
// kept as it is. Empty for an empty path.
std::wstring extended_path(std::string_view path);

}  // namespace corvane::detail

// Names as the queries compare and group them: their text form, with invalid UTF-8 sequences
// replaced by U+FFFD. The tree keeps raw bytes (paths must reach the real entry); nearly every
// name is valid UTF-8 and is its own text, so only the few others are converted, once each.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "core/records/text.hpp"

namespace corvane {

// The text form of `raw` for one use at a time: `raw` itself when it is valid UTF-8, else its
// conversion written into `buffer` (reused from name to name, so nothing is allocated per name).
inline std::string_view text_in(std::string_view raw, std::string& buffer) {
    if (is_valid_utf8(raw)) return raw;
    buffer.clear();
    append_lossy_utf8(buffer, raw);
    return buffer;
}

class NameTexts {
public:
    // The text form of `raw`: `raw` itself when it is valid UTF-8, else a converted copy held
    // here. The view stays valid while both this object and `raw`'s storage live.
    std::string_view text_of(std::string_view raw) {
        if (is_valid_utf8(raw)) return raw;
        // A deque never moves what it holds, so earlier views stay valid.
        return converted_.emplace_back(lossy_utf8(raw));
    }

private:
    std::deque<std::string> converted_;
};

}  // namespace corvane

// Finding entries by name. A search text without `*` or `?` matches every name that contains
// it; one with them is a glob that the whole name must match (`*` any run of characters, `?`
// exactly one character). Both compare with ASCII-only case folding, as the name ordering does,
// and work on the name's text form (core/queries/name_texts.hpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

inline constexpr std::size_t max_search_text_bytes = 1024;

enum class SearchTextProblem { empty, too_long, not_utf8 };
// Why `text` cannot be searched for, if it cannot: it must be 1 to 1,024 bytes of valid UTF-8.
std::optional<SearchTextProblem> search_text_problem(std::string_view text);

class NameMatch {
public:
    // Precondition: search_text_problem(text) is empty.
    explicit NameMatch(std::string_view text);

    bool is_glob() const { return glob_; }
    // `name` is a name's text form: valid UTF-8.
    bool matches(std::string_view name) const;

private:
    std::string folded_;  // the search text, ASCII letters lowered
    bool glob_ = false;
    // The lengths of a glob's parts before its first and after its last `*`, which the name must
    // begin and end with.
    std::size_t head_size_ = 0;
    std::size_t tail_size_ = 0;
};

}  // namespace corvane

// What a walk leaves out: the user's exclusion patterns, each either a whole-name glob, matched
// against one entry's name (`node_modules`, `*.iso`, `cache-[0-9]`), or an absolute path, matched
// against the entry's whole path (`/home/me/VMs`, `/srv/*/tmp`; on Windows `D:\Games` or a UNC
// path, compared without regard to ASCII case). Globs know `*` (any run of characters), `?` (one
// character), `[...]` and `[!...]` (one character of a set or outside it, with ranges `a-z`) and
// `\` (the next character taken as it is; in a Windows path a `\` is a separator instead). In a
// path, no wildcard matches a separator. Characters are UTF-8 sequences; a byte that is not part
// of one is a character of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

inline constexpr std::size_t max_exclusions = 1000;
inline constexpr std::size_t max_exclusion_bytes = 4096;

class Exclusions {
public:
    Exclusions() = default;
    // The patterns ready for matching, or one line naming the first bad pattern and why:
    //   Pattern 12 "[abc" is not a valid pattern: a "[" is never closed
    static std::expected<Exclusions, std::string> compile(std::span<const std::string> patterns);

    bool empty() const { return names_.empty() && paths_.empty(); }
    bool has_paths() const { return !paths_.empty(); }
    // True when an entry of this name is left out.
    bool excludes_name(std::string_view name) const;
    // True when the entry at this path (as the walk builds it) is left out by a path pattern.
    bool excludes_path(std::string_view path) const;

    // One unit of a compiled glob.
    struct Token {
        enum class Kind : std::uint8_t { literal, any, star, set };
        Kind kind = Kind::literal;
        bool negated = false;      // a set: [!...]
        std::uint32_t value = 0;   // a literal: its character
        std::uint32_t ranges = 0;  // a set: its first range in ranges_
        std::uint32_t count = 0;   // a set: how many ranges
    };
    struct Glob {
        std::string literal;  // the pattern when it has no wildcard: compared as bytes
        bool wildcard = false;
        std::vector<Token> tokens;
    };

private:
    bool matches(const Glob& glob, std::string_view text, bool path) const;

    std::vector<Glob> names_;
    std::vector<Glob> paths_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges_;  // of every set, inclusive
};

// Null when every pattern is valid; otherwise the text compile() gives.
std::expected<void, std::string> check_exclusions(std::span<const std::string> patterns);

}  // namespace corvane

// What a walk leaves out: the user's exclusion patterns, each either a whole-name glob, matched
// against one entry's name (`node_modules`, `*.iso`, `cache-[0-9]`), or an absolute path, matched
// against the entry's whole path (`/home/me/VMs`, `/srv/*/tmp`; on Windows `D:\Games` or a UNC
// path, compared without regard to ASCII case). Globs know `*` (any run of characters), `?` (one
// character), `[...]` and `[!...]` (one character of a set or outside it, with ranges `a-z`) and
// `\` (the next character taken as it is; in a Windows path a `\` is a separator instead). A
// name holds no "/"; in a path no wildcard matches a separator. Characters are UTF-8 sequences;
// a byte that is not part of one is a character of its own. A pattern given twice counts once.
//
// A name is matched against a glob in one pass over its characters, whatever the pattern: the
// glob is an automaton whose states are how many of its units are matched so far, all of them
// kept at once as bits, so a character costs a few operations per 64 units of the pattern.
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
// The bytes of all the different patterns together: what matching a name costs grows with them.
inline constexpr std::size_t max_exclusions_total_bytes = 16 * 1024;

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
    // The walk's paths start with `walked`, its root as given (relative, or reached through a
    // link); path patterns name entries by where they are, so these paths are compared as if they
    // started with `canonical`, the root with every link and relative part resolved.
    void set_walk_root(std::string_view walked, std::string canonical);

    // One unit of a compiled glob.
    struct Token {
        enum class Kind : std::uint8_t { literal, any, star, set };
        Kind kind = Kind::literal;
        bool negated = false;      // a set: [!...]
        std::uint32_t value = 0;   // a literal: its character
        std::uint32_t ranges = 0;  // a set: its first range in ranges_
        std::uint32_t count = 0;   // a set: how many ranges
    };
    // A compiled glob. Its states are the numbers of tokens matched so far, 0 to tokens, one bit
    // each in a set of `words` 64-bit words. Characters fall into classes that every token
    // either matches whole or not at all: the 128 ASCII characters one each, then the runs of
    // codes from 0x80 that start at `class_starts`.
    struct Glob {
        std::string literal;  // the pattern when it has no wildcard: compared as bytes
        bool wildcard = false;
        bool path = false;
        std::size_t tokens = 0;
        std::size_t words = 0;
        std::vector<std::uint64_t> stars;          // the states before a star
        std::vector<std::uint32_t> class_starts;   // ascending, the first is 0x80
        std::vector<std::uint64_t> steps;          // per class, the states a character of it advances
    };

private:
    std::vector<Glob> names_;
    std::vector<Glob> paths_;
    std::string walk_root_;       // without trailing separators; empty when paths are compared as built
    std::string canonical_root_;
};

// Null when every pattern is valid; otherwise the text compile() gives.
std::expected<void, std::string> check_exclusions(std::span<const std::string> patterns);

namespace detail {
// How many characters of names and paths the calling thread has read to match them against globs,
// each reading counted: a name is read at most once per glob.
std::uint64_t glob_characters_read();
}  // namespace detail

}  // namespace corvane

/*
 * Turns a user's exclusion patterns into globs and tests names and paths against them. Patterns go
 * through shape checks, are parsed into tokens and set ranges, and are compiled into bit tables
 * that a state machine reads one character at a time, so matching never backtracks. Absolute
 * patterns are kept apart from name patterns, since the two differ in how separators, escapes and
 * case are treated. A pattern without wildcards is compared as plain text, except for a path on
 * Windows, which needs the tables to ignore case. When the walked root is spelled differently from
 * its canonical form, set_walk_root has to run before paths are tested.
 */
#include "core/walk/exclusions.hpp"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "core/platform/platform_path.hpp"

namespace corvane {
namespace {

#ifdef _WIN32
// A constant rather than a macro, so most platform differences below are ordinary conditions that
// are compiled on both platforms.
constexpr bool windows = true;
#else
constexpr bool windows = false;
#endif

// A byte that is not part of a UTF-8 sequence stands for itself, above every code point.
constexpr std::uint32_t lone_byte = 0x110000;

// One decoded character: its code point or lone-byte value, and the number of bytes to step over
// to reach the next one.
struct Unit {
    std::uint32_t value;
    std::size_t size;
};

// The character at `at` (not past the end).
Unit unit_at(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1};
    std::size_t size = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    // A sequence cut off by the end of the text yields one lone byte, so the caller moves on by a
    // single byte. A final 0xC3, for instance, becomes 0x1100C3 with size 1.
    if (size == 0 || at + size > text.size()) return {lone_byte + lead, 1};
    // The mask keeps the lead byte's payload bits. For the bytes C3 A9 the size is 2, so 0xC3 &
    // 0x1F gives 3, and the loop then makes (3 << 6) | 0x29 = 0xE9.
    std::uint32_t value = lead & (0x7F >> size);
    for (std::size_t i = 1; i < size; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return {lone_byte + lead, 1};
        value = (value << 6) | (next & 0x3F);
    }
    // Longer spellings of a smaller code are refused, so E0 80 AF does not decode to "/". Two-byte
    // ones need no test here, because leads 0xC0 and 0xC1 never get a size.
    const bool overlong = (size == 3 && value < 0x800) || (size == 4 && value < 0x10000);
    if (overlong || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) return {lone_byte + lead, 1};
    return {value, size};
}

// Only ASCII letters are folded; the class table in compile_glob relies on this, because it gives
// each ASCII code its own class but groups the codes above.
std::uint32_t fold(std::uint32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// The range test comes before the narrowing cast; without it U+012F would be cut to 0x2F and taken
// for "/".
bool is_separator(std::uint32_t c) { return c < 0x80 && is_path_separator(static_cast<char>(c)); }

// On Windows a drive needs a separator after its colon: "C:\x" is absolute, but "C:x" and "\x" are
// not.
bool is_absolute(std::string_view pattern) {
    if constexpr (windows) {
        const bool drive = pattern.size() >= 3 && std::isalpha(static_cast<unsigned char>(pattern[0])) &&
                           pattern[1] == ':' && is_path_separator(pattern[2]);
        const bool unc = pattern.size() >= 2 && is_path_separator(pattern[0]) && is_path_separator(pattern[1]);
        return drive || unc;
    }
    return !pattern.empty() && pattern[0] == '/';
}

#ifdef _WIN32
// The path as patterns spell it: without the extended-length prefix the walk's canonical roots
// carry ("\\?\C:\x" is "C:\x", "\\?\UNC\srv\share" is "\\srv\share").
std::string plain_path(std::string_view path) {
    // Expects a path that starts with the four-character prefix, which the caller checks. The UNC
    // form drops eight characters and gets its two leading backslashes back.
    if (path.starts_with("\\\\?\\UNC\\")) return "\\\\" + std::string(path.substr(8));
    return std::string(path.substr(4));
}
#endif

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// `index` counts from 0, while the message counts patterns from 1.
std::string invalid(std::size_t index, std::string_view pattern, std::string_view why) {
    return "Pattern " + std::to_string(index + 1) + " " + quoted(pattern) + " is not a valid pattern: " + std::string(why);
}

using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Reads a set starting after its "[" at `at`; on success `at` is past its "]".
std::expected<Exclusions::Token, std::string> parse_set(std::string_view pattern, std::size_t& at, bool escapes,
                                                          Ranges& ranges) {
    Exclusions::Token token{.kind = Exclusions::Token::Kind::set};
    // All sets of a pattern share one vector of ranges, so the token stores where its own begin,
    // and the count is filled in when the set closes.
    token.ranges = static_cast<std::uint32_t>(ranges.size());
    if (at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^')) {
        token.negated = true;
        ++at;
    }
    // A "]" in first place, also after "!" or "^", is a member and does not close the set: "[]a]"
    // matches "]" or "a".
    bool first = true;
    while (at < pattern.size()) {
        if (pattern[at] == ']' && !first) {
            ++at;
            token.count = static_cast<std::uint32_t>(ranges.size()) - token.ranges;
            return token;
        }
        first = false;
        // Reads one member and moves `at` past it. There must be a byte left at `at`, which the
        // loop condition ensures for the low end and the look-ahead below for the high end.
        auto read_one = [&]() -> std::expected<std::uint32_t, std::string> {
            if (escapes && pattern[at] == '\\') {
                ++at;
                if (at >= pattern.size()) return std::unexpected("a \"[\" is never closed");
            }
            const Unit u = unit_at(pattern, at);
            at += u.size;
            return u.value;
        };
        const std::size_t low_at = at;
        auto low = read_one();
        if (!low) return std::unexpected(low.error());
        std::uint32_t high = *low;
        // A "-" makes a range only when something other than "]" follows it. "[a-c]" stores the
        // pair (97, 99), while "[a-]" stores "a" and "-" as two single members.
        if (at + 1 < pattern.size() && pattern[at] == '-' && pattern[at + 1] != ']') {
            ++at;
            auto read = read_one();
            if (!read) return std::unexpected(read.error());
            high = *read;
            if (high < *low)
                return std::unexpected("the range \"" + std::string(pattern.substr(low_at, at - low_at)) + "\" runs backwards");
        }
        ranges.emplace_back(*low, high);
    }
    return std::unexpected("a \"[\" is never closed");
}

// A pattern read into tokens, with the ranges of its sets; `literal` is the pattern's text
// without escapes, meaningful when it has no wildcard.
struct Parsed {
    // Set tokens index into `ranges`, so the two vectors must stay together and in order.
    std::vector<Exclusions::Token> tokens;
    Ranges ranges;
    std::string literal;
    bool wildcard = false;
};

// `escapes` is false for Windows paths, where a backslash is a separator. An escaped wildcard
// becomes a literal token and leaves `wildcard` unset: "a\*b" has the literal "a*b" and is
// compared as plain text.
std::expected<Parsed, std::string> parse_glob(std::string_view pattern, bool escapes) {
    Parsed out;
    std::vector<Exclusions::Token>& tokens = out.tokens;
    for (std::size_t at = 0; at < pattern.size();) {
        const char c = pattern[at];
        if (c == '*') {
            ++at;
            // Consecutive stars match what one does.
            if (tokens.empty() || tokens.back().kind != Exclusions::Token::Kind::star)
                tokens.push_back({.kind = Exclusions::Token::Kind::star});
            out.wildcard = true;
        } else if (c == '?') {
            ++at;
            tokens.push_back({.kind = Exclusions::Token::Kind::any});
            out.wildcard = true;
        } else if (c == '[') {
            ++at;
            auto set = parse_set(pattern, at, escapes, out.ranges);
            if (!set) return std::unexpected(set.error());
            tokens.push_back(*set);
            out.wildcard = true;
        } else {
            if (escapes && c == '\\') {
                ++at;
                if (at >= pattern.size()) return std::unexpected("it ends with a \"\\\" that escapes nothing");
            }
            const Unit u = unit_at(pattern, at);
            // The original bytes are copied rather than the decoded value, so a lone byte still
            // compares equal to the same byte in a file name.
            out.literal.append(pattern.substr(at, u.size));
            tokens.push_back({.kind = Exclusions::Token::Kind::literal, .value = u.value});
            at += u.size;
        }
    }
    return out;
}

// True when `token` (not a star) matches the character `c`; in a path only a separator matches
// a separator, and on Windows a path ignores ASCII case.
bool token_matches(const Exclusions::Token& token, std::uint32_t c, const Ranges& ranges, bool path) {
    using Kind = Exclusions::Token::Kind;
    const bool fold_case = windows && path;
    // Separators are settled before the token's kind is looked at; otherwise "?" or a negated set
    // such as "[!a]" would match one and reach into another folder.
    if (path && is_separator(c)) return token.kind == Kind::literal && is_separator(token.value);
    switch (token.kind) {
        case Kind::literal: return fold_case ? fold(token.value) == fold(c) : token.value == c;
        case Kind::any: return true;
        case Kind::star: return false;
        case Kind::set: {
            bool in = false;
            for (std::uint32_t r = token.ranges; r < token.ranges + token.count && !in; ++r) {
                const auto [low, high] = ranges[r];
                in = (c >= low && c <= high) || (fold_case && fold(c) >= fold(low) && fold(c) <= fold(high));
            }
            // The result is flipped for a negated set, so a negated set matches exactly the
            // characters found in none of its ranges.
            return in != token.negated;
        }
    }
    return false;
}

// Codes below this are their own class numbers; the runs above are numbered from here by their
// place in `class_starts`.
constexpr std::uint32_t ascii_classes = 0x80;

// The runs of codes from 0x80 within which every token of the pattern matches all characters or
// none: a literal is a run of its own, a set's range starts one and ends one. (Case is folded
// for ASCII only, whose characters are classes of their own.)
std::vector<std::uint32_t> class_starts_of(const Parsed& parsed) {
    // Starting with 0x80 guarantees that class_of finds a run for every code from there up.
    std::vector<std::uint32_t> starts{ascii_classes};
    // Marks where a run begins and where the next one does. A literal 0xE9 gives the starts 0x80,
    // 0xE9 and 0xEA; a range that begins in ASCII is clipped to 0x80.
    auto bound = [&](std::uint32_t low, std::uint32_t high) {
        if (high < ascii_classes) return;
        starts.push_back(std::max(low, ascii_classes));
        starts.push_back(high + 1);
    };
    for (const Exclusions::Token& token : parsed.tokens)
        if (token.kind == Exclusions::Token::Kind::literal) bound(token.value, token.value);
    for (const auto& [low, high] : parsed.ranges) bound(low, high);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

std::size_t class_of(const Exclusions::Glob& glob, std::uint32_t c) {
    if (c < ascii_classes) return c;
    // Finds the last start not above `c`. With the starts 0x80, 0xE9 and 0xEA, the code 0xE9 has
    // two starts at or before it and gets class 128 + 2 - 1 = 129.
    const auto after = std::upper_bound(glob.class_starts.begin(), glob.class_starts.end(), c);
    return ascii_classes + static_cast<std::size_t>(after - glob.class_starts.begin()) - 1;
}

// State t means that the first t tokens have matched, and bit t stands for it in every table. A
// glob returned early here has no tables and must not be given to `matches`.
Exclusions::Glob compile_glob(const Parsed& parsed, bool path) {
    using Kind = Exclusions::Token::Kind;
    Exclusions::Glob glob;
    glob.literal = parsed.literal;
    glob.wildcard = parsed.wildcard;
    glob.path = path;
    // A path on Windows is compared without regard to case, wildcards or not.
    if (!glob.wildcard && !(windows && path)) return glob;
    glob.tokens = parsed.tokens.size();
    // There is one more state than tokens, so 64 tokens have 65 states and need two words.
    glob.words = glob.tokens / 64 + 1;  // states 0 to tokens
    glob.stars.assign(glob.words, 0);
    glob.class_starts = class_starts_of(parsed);
    const std::size_t classes = ascii_classes + glob.class_starts.size();
    // A flat table with one row of `words` words per character class; bit t in a row says that
    // token t accepts that class.
    glob.steps.assign(classes * glob.words, 0);
    for (std::size_t t = 0; t < parsed.tokens.size(); ++t) {
        const Exclusions::Token& token = parsed.tokens[t];
        const std::uint64_t bit = std::uint64_t{1} << (t % 64);
        if (token.kind == Kind::star) {
            glob.stars[t / 64] |= bit;
            continue;
        }
        for (std::size_t k = 0; k < classes; ++k) {
            // The first code can speak for its whole run, because the runs are cut wherever a
            // token's answer could change.
            const auto first = k < ascii_classes ? static_cast<std::uint32_t>(k) : glob.class_starts[k - ascii_classes];
            if (token_matches(token, first, parsed.ranges, path)) glob.steps[k * glob.words + t / 64] |= bit;
        }
    }
    return glob;
}

// Counted per thread and added up over all calls to `matches`.
thread_local std::uint64_t characters_read = 0;

// Runs the glob's automaton over `text`: every state reached so far advances over each character
// at once, a star's state also stays (except on a path's separator) and passes on without one.
bool matches(const Exclusions::Glob& glob, std::string_view text) {
    // Kept per thread so that a match need not allocate each time; the assign below clears what
    // the last match left.
    thread_local std::vector<std::uint64_t> reached;
    const std::size_t words = glob.words;
    reached.assign(words, 0);
    std::uint64_t* const states = reached.data();
    const std::uint64_t* const stars = glob.stars.data();
    states[0] = 1;
    // Lets each reached star match nothing by also reaching the state after it. One sweep is
    // enough only because parse_glob merges neighbouring stars; two in a row would need a second
    // sweep.
    auto pass_stars = [&] {
        std::uint64_t carry = 0;
        for (std::size_t w = 0; w < words; ++w) {
            const std::uint64_t before = states[w] & stars[w];
            states[w] |= (before << 1) | carry;
            carry = before >> 63;
        }
    };
    // Needed before the first character as well, so that a leading star can match nothing. For
    // "*a" on "ba", states 0 and 1 are set here, "b" leaves them both set, and "a" moves state 1
    // to state 2, the accepting one.
    pass_stars();
    for (std::size_t at = 0; at < text.size();) {
        const Unit u = unit_at(text, at);
        at += u.size;
        ++characters_read;
        const std::uint64_t* step = &glob.steps[class_of(glob, u.value) * words];
        const bool stay = !(glob.path && is_separator(u.value));
        std::uint64_t carry = 0, any = 0;
        for (std::size_t w = 0; w < words; ++w) {
            const std::uint64_t now = states[w];
            const std::uint64_t advanced = now & step[w];
            states[w] = (advanced << 1) | carry | (stay ? now & stars[w] : 0);
            // The bit shifted out at the top of one word is state 63 moving on, and it enters the
            // next word as its lowest bit.
            carry = advanced >> 63;
            any |= states[w];
        }
        // With no state left, no later character can bring one back.
        if (!any) return false;
        pass_stars();
    }
    // Only the state after the last token counts, and only at the end of the text, so a glob has
    // to cover the whole name or path.
    return (states[glob.tokens / 64] >> (glob.tokens % 64)) & 1;
}

std::expected<void, std::string> check_shape(std::size_t index, std::string_view pattern) {
    if (pattern.empty()) return std::unexpected("Pattern " + std::to_string(index + 1) + " is empty");
    if (pattern.size() > max_exclusion_bytes)
        return std::unexpected("Pattern " + std::to_string(index + 1) + " is " + std::to_string(pattern.size()) +
                               " bytes long: a pattern may be at most " + std::to_string(max_exclusion_bytes) +
                               " bytes");
    if (pattern.find('\0') != std::string_view::npos) return std::unexpected(invalid(index, pattern, "it holds a NUL character"));
    return {};
}

}  // namespace

std::expected<Exclusions, std::string> Exclusions::compile(std::span<const std::string> patterns) {
    if (patterns.size() > max_exclusions)
        return std::unexpected(std::to_string(patterns.size()) + " patterns: at most " + std::to_string(max_exclusions) +
                               " exclusions are allowed");
    Exclusions out;
    // Holds views into `patterns`, which outlives this call; trimming below only shortens a view
    // and copies nothing.
    std::unordered_set<std::string_view> seen;
    std::size_t total_bytes = 0;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        std::string_view pattern = patterns[i];
        if (auto shape = check_shape(i, pattern); !shape) return std::unexpected(shape.error());
        const bool path = is_absolute(pattern);
        // In a name a "\\" escapes (on Windows too, where no name holds one); a "/" tells a path.
        if (!path && pattern.find('/') != std::string_view::npos)
            return std::unexpected(invalid(i, pattern, "a pattern is either a name without separators or an absolute path"));
        // At least one byte is kept, so "/" survives, and a Windows drive root such as "C:\" keeps
        // its separator.
        if (path) {
            // A folder named with a trailing separator is the folder itself.
            while (pattern.size() > 1 && is_path_separator(pattern.back()) &&
                   !(windows && pattern.size() == 3 && pattern[1] == ':'))
                pattern.remove_suffix(1);
        }
        // Compared after trimming, so "/a/" and "/a" count as one pattern. A repeat is not
        // compiled again and adds nothing to the total size.
        if (!seen.insert(pattern).second) continue;
        auto parsed = parse_glob(pattern, !(windows && path));
        // Quotes the pattern as it was given, not the trimmed view.
        if (!parsed) return std::unexpected(invalid(i, patterns[i], parsed.error()));
        total_bytes += pattern.size();
        if (total_bytes > max_exclusions_total_bytes)
            return std::unexpected("The patterns up to pattern " + std::to_string(i + 1) + " take " +
                                   std::to_string(total_bytes) + " bytes: all patterns together may take at most " +
                                   std::to_string(max_exclusions_total_bytes) + " bytes");
        (path ? out.paths_ : out.names_).push_back(compile_glob(*parsed, path));
    }
    return out;
}

bool Exclusions::excludes_name(std::string_view name) const {
    for (const Glob& glob : names_) {
        // Names are compared with regard to case on every platform, unlike Windows paths.
        if (glob.wildcard ? matches(glob, name) : glob.literal == name) return true;
    }
    return false;
}

bool Exclusions::excludes_path(std::string_view path) const {
    thread_local std::string rebased;
    if (!walk_root_.empty() && path.starts_with(walk_root_)) {
        // Swaps the walked spelling of the root for the canonical one, which is what absolute
        // patterns are matched against. With "link" standing for "/data/x", the path "link/a" is
        // tested as "/data/x/a".
        rebased.assign(canonical_root_);
        rebased.append(path.substr(walk_root_.size()));
        path = rebased;
    }
#ifdef _WIN32
    // Declared outside the block because `path` may view it until the end of the function. The
    // prefix is removed after the rebasing, since the canonical root may have brought it in.
    std::string plain;
    if (path.starts_with("\\\\?\\")) {
        plain = plain_path(path);
        path = plain;
    }
#endif
    for (const Glob& glob : paths_) {
        if (!glob.wildcard && !windows) {
            if (glob.literal == path) return true;
        } else if (matches(glob, path)) {
            return true;
        }
    }
    return false;
}

void Exclusions::set_walk_root(std::string_view walked, std::string canonical) {
    // Paths below the root are the root, a separator unless it ends with one, then the names.
    while (walked.size() > 1 && is_path_separator(walked.back())) walked.remove_suffix(1);
    while (canonical.size() > 1 && is_path_separator(canonical.back())) canonical.pop_back();
    // When both spellings agree, an empty root makes excludes_path skip the rebasing. Nothing here
    // takes a lock, so this must not run while another thread tests paths.
    if (walked == canonical) {
        walk_root_.clear();
        canonical_root_.clear();
        return;
    }
    walk_root_ = walked;
    canonical_root_ = std::move(canonical);
}

namespace detail {
// Gives the count of the calling thread only; matching done on other threads is not included.
std::uint64_t glob_characters_read() { return characters_read; }
}  // namespace detail

// Compiles the patterns and drops the result, so it accepts and refuses exactly what
// Exclusions::compile does, with the same messages.
std::expected<void, std::string> check_exclusions(std::span<const std::string> patterns) {
    auto compiled = Exclusions::compile(patterns);
    if (!compiled) return std::unexpected(compiled.error());
    return {};
}

}  // namespace corvane

#include "core/walk/exclusions.hpp"

#include <algorithm>
#include <cctype>

#include "core/platform/platform_path.hpp"

namespace corvane {
namespace {

#ifdef _WIN32
constexpr bool windows = true;
#else
constexpr bool windows = false;
#endif

// A byte that is not part of a UTF-8 sequence stands for itself, above every code point.
constexpr std::uint32_t lone_byte = 0x110000;

struct Unit {
    std::uint32_t value;
    std::size_t size;
};

// The character at `at` (not past the end).
Unit unit_at(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1};
    std::size_t size = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (size == 0 || at + size > text.size()) return {lone_byte + lead, 1};
    std::uint32_t value = lead & (0x7F >> size);
    for (std::size_t i = 1; i < size; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return {lone_byte + lead, 1};
        value = (value << 6) | (next & 0x3F);
    }
    const bool overlong = (size == 3 && value < 0x800) || (size == 4 && value < 0x10000);
    if (overlong || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) return {lone_byte + lead, 1};
    return {value, size};
}

std::uint32_t fold(std::uint32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

bool is_separator(std::uint32_t c) { return c < 0x80 && is_path_separator(static_cast<char>(c)); }

bool is_absolute(std::string_view pattern) {
    if constexpr (windows) {
        const bool drive = pattern.size() >= 3 && std::isalpha(static_cast<unsigned char>(pattern[0])) &&
                           pattern[1] == ':' && is_path_separator(pattern[2]);
        const bool unc = pattern.size() >= 2 && is_path_separator(pattern[0]) && is_path_separator(pattern[1]);
        return drive || unc;
    }
    return !pattern.empty() && pattern[0] == '/';
}

// The path as patterns spell it: on Windows without the extended-length prefix the walk's
// canonical roots carry.
std::string_view plain_path(std::string_view path) {
    if constexpr (windows) {
        if (path.starts_with("\\\\?\\UNC\\")) return path.substr(6);  // keeps "\\" before the server
        if (path.starts_with("\\\\?\\")) return path.substr(4);
    }
    return path;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string invalid(std::size_t index, std::string_view pattern, std::string_view why) {
    return "Pattern " + std::to_string(index + 1) + " " + quoted(pattern) + " is not a valid pattern: " + std::string(why);
}

using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Reads a set starting after its "[" at `at`; on success `at` is past its "]".
std::expected<Exclusions::Token, std::string> parse_set(std::string_view pattern, std::size_t& at, bool escapes,
                                                          Ranges& ranges) {
    Exclusions::Token token{.kind = Exclusions::Token::Kind::set};
    token.ranges = static_cast<std::uint32_t>(ranges.size());
    if (at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^')) {
        token.negated = true;
        ++at;
    }
    bool first = true;
    while (at < pattern.size()) {
        if (pattern[at] == ']' && !first) {
            ++at;
            token.count = static_cast<std::uint32_t>(ranges.size()) - token.ranges;
            return token;
        }
        first = false;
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

std::expected<Exclusions::Glob, std::string> parse_glob(std::string_view pattern, bool escapes, Ranges& ranges) {
    Exclusions::Glob glob;
    for (std::size_t at = 0; at < pattern.size();) {
        const char c = pattern[at];
        if (c == '*') {
            ++at;
            // Consecutive stars match what one does.
            if (glob.tokens.empty() || glob.tokens.back().kind != Exclusions::Token::Kind::star)
                glob.tokens.push_back({.kind = Exclusions::Token::Kind::star});
            glob.wildcard = true;
        } else if (c == '?') {
            ++at;
            glob.tokens.push_back({.kind = Exclusions::Token::Kind::any});
            glob.wildcard = true;
        } else if (c == '[') {
            ++at;
            auto set = parse_set(pattern, at, escapes, ranges);
            if (!set) return std::unexpected(set.error());
            glob.tokens.push_back(*set);
            glob.wildcard = true;
        } else {
            if (escapes && c == '\\') {
                ++at;
                if (at >= pattern.size()) return std::unexpected("it ends with a \"\\\" that escapes nothing");
            }
            const Unit u = unit_at(pattern, at);
            glob.literal.append(pattern.substr(at, u.size));
            glob.tokens.push_back({.kind = Exclusions::Token::Kind::literal, .value = u.value});
            at += u.size;
        }
    }
    return glob;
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
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        std::string_view pattern = patterns[i];
        if (auto shape = check_shape(i, pattern); !shape) return std::unexpected(shape.error());
        const bool path = is_absolute(pattern);
        if (!path && std::ranges::any_of(pattern, [](char c) { return c == '/' || (windows && c == '\\'); })) {
            // On Linux a "\" escapes; only "/" tells a path.
            const bool slash = pattern.find('/') != std::string_view::npos;
            if (slash || windows)
                return std::unexpected(invalid(i, pattern,
                                               "a pattern is either a name without separators or an absolute path"));
        }
        if (path) {
            // A folder named with a trailing separator is the folder itself.
            while (pattern.size() > 1 && is_path_separator(pattern.back()) &&
                   !(windows && pattern.size() == 3 && pattern[1] == ':'))
                pattern.remove_suffix(1);
        }
        auto glob = parse_glob(pattern, !(windows && path), out.ranges_);
        if (!glob) return std::unexpected(invalid(i, patterns[i], glob.error()));
        (path ? out.paths_ : out.names_).push_back(std::move(*glob));
    }
    return out;
}

bool Exclusions::matches(const Glob& glob, std::string_view text, bool path) const {
    const bool fold_case = windows && path;
    auto unit_matches = [&](const Token& token, Unit u) {
        if (path && is_separator(u.value)) return token.kind == Token::Kind::literal && is_separator(token.value);
        switch (token.kind) {
            case Token::Kind::literal: return fold_case ? fold(token.value) == fold(u.value) : token.value == u.value;
            case Token::Kind::any: return true;
            case Token::Kind::star: return false;
            case Token::Kind::set: {
                bool in = false;
                for (std::uint32_t r = token.ranges; r < token.ranges + token.count && !in; ++r) {
                    const auto [low, high] = ranges_[r];
                    in = (u.value >= low && u.value <= high) ||
                         (fold_case && fold(u.value) >= fold(low) && fold(u.value) <= fold(high));
                }
                return in != token.negated;
            }
        }
        return false;
    };
    const std::vector<Token>& tokens = glob.tokens;
    std::size_t t = 0, at = 0;
    std::size_t star_token = tokens.size(), star_at = 0;
    while (at < text.size()) {
        const Unit u = unit_at(text, at);
        if (t < tokens.size() && tokens[t].kind == Token::Kind::star) {
            star_token = t++;
            star_at = at;
            continue;
        }
        if (t < tokens.size() && unit_matches(tokens[t], u)) {
            ++t;
            at += u.size;
            continue;
        }
        if (star_token == tokens.size()) return false;
        // The last star takes one more character, unless that is a separator of a path.
        const Unit taken = unit_at(text, star_at);
        if (path && is_separator(taken.value)) return false;
        star_at += taken.size;
        at = star_at;
        t = star_token + 1;
    }
    while (t < tokens.size() && tokens[t].kind == Token::Kind::star) ++t;
    return t == tokens.size();
}

bool Exclusions::excludes_name(std::string_view name) const {
    for (const Glob& glob : names_) {
        if (glob.wildcard ? matches(glob, name, false) : glob.literal == name) return true;
    }
    return false;
}

bool Exclusions::excludes_path(std::string_view path) const {
    path = plain_path(path);
    for (const Glob& glob : paths_) {
        if (!glob.wildcard && !windows) {
            if (glob.literal == path) return true;
        } else if (matches(glob, path, true)) {
            return true;
        }
    }
    return false;
}

std::expected<void, std::string> check_exclusions(std::span<const std::string> patterns) {
    auto compiled = Exclusions::compile(patterns);
    if (!compiled) return std::unexpected(compiled.error());
    return {};
}

}  // namespace corvane

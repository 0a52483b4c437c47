/*
 * Turns one line of the kernel's mount table into a MountEntry. parse_mountinfo_line cuts the line
 * at blanks, looks for the lone "-" that closes the variable run of optional fields, and counts on
 * from it to the type and source. Escapes are undone only after the cut, so an escaped blank stays
 * inside its field. The functions share no state, and each line is parsed by itself.
 */
#include "core/platform/mountinfo_linux.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace corvane::mountinfo {
namespace {

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// A run of blanks counts as one separator, so no field is empty. The views point into the bytes
// behind `line` and must not outlive them.
std::vector<std::string_view> split_fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(' ', at);
        if (start == std::string_view::npos) break;
        // After the last field find gives npos, which min turns into the end of the line.
        const std::size_t end = std::min(line.find(' ', start), line.size());
        fields.push_back(line.substr(start, end - start));
        at = end;
    }
    return fields;
}

// Both halves must be numbers to their last character: "8:1" gives 8 and 1, while "8:" and "8:1x"
// fail. `major` may already be set when the answer is false.
bool parse_device(std::string_view field, unsigned& major, unsigned& minor) {
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos) return false;
    const auto parse = [](std::string_view digits, unsigned& out) {
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
        return error == std::errc{} && end == digits.data() + digits.size() && !digits.empty();
    };
    return parse(field.substr(0, colon), major) && parse(field.substr(colon + 1), minor);
}

}  // namespace

std::string decode_mount_field(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && is_octal(field[i + 1]) && is_octal(field[i + 2]) && is_octal(field[i + 3])) {
            // Three bits per digit: "\040" gives (4 << 3) = 32, a blank, and "\134" gives 64 + 24
            // + 4 = 92, a backslash.
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::optional<MountEntry> parse_mountinfo_line(std::string_view line) {
    const std::vector<std::string_view> fields = split_fields(line);
    // id, parent, major:minor, root, mount point, options, optional fields..., "-", type, source, super options
    std::size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") ++separator;
    // Without a "-" the search runs off the end and fails here too. With one optional field, "-"
    // is field 7, the type 8 and the source 9.
    if (fields.size() < 6 || separator + 2 >= fields.size()) return std::nullopt;
    MountEntry entry;
    if (!parse_device(fields[2], entry.major, entry.minor)) return std::nullopt;
    entry.root = decode_mount_field(fields[3]);
    entry.mount_point = decode_mount_field(fields[4]);
    entry.fs_type = decode_mount_field(fields[separator + 1]);
    entry.source = decode_mount_field(fields[separator + 2]);
    return entry;
}

}  // namespace corvane::mountinfo

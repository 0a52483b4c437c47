#include "core/records/event_json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <variant>

#include "core/platform/platform_path.hpp"
#include "core/records/text.hpp"

namespace corvane::json {
namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

// How the writer escapes each byte in a string: 0 for a byte written as it is, else the letter
// after the backslash ('u' for \u00XX).
constexpr std::array<char, 256> escapes = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = 'u';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}();

// Appends valid UTF-8 `bytes` as JSON string content; false, leaving `out` as it was, for bytes
// that are not valid UTF-8 (they need the lossy form).
bool append_escaped(std::string& out, std::string_view bytes) {
    const std::size_t start = out.size();
    bool ascii = true;
    std::size_t run = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80) {
            ascii = false;
            continue;
        }
        const char escape = escapes[c];
        if (escape == 0) continue;
        out.append(bytes.data() + run, i - run);
        out += '\\';
        out += escape;
        if (escape == 'u') {
            out += "00";
            out += hex_digits[c >> 4];
            out += hex_digits[c & 15];
        }
        run = i + 1;
    }
    if (!ascii && !is_valid_utf8(bytes)) {
        out.resize(start);
        return false;
    }
    out.append(bytes.data() + run, bytes.size() - run);
    return true;
}

void append_number(std::string& out, std::uint64_t value) {
    std::array<char, 20> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

bool has_separator(std::string_view text) { return std::ranges::any_of(text, is_path_separator); }

}  // namespace

EventText::EventText() : writer_(buffer_) {}

void EventText::append(const ScanEvent& event, std::string& out) {
    if (const auto* progress = std::get_if<event::Progress>(&event); progress && append_progress(*progress, out)) return;
    buffer_.Clear();
    writer_.Reset(buffer_);
    write(writer_, event);
    out.append(buffer_.GetString(), buffer_.GetSize());
}

bool EventText::append_progress(const event::Progress& progress, std::string& out) {
    const std::string_view path = progress.current_path;
    if (!use_folder(path)) return false;
    const std::size_t start = out.size();
    out += R"({"type":"progress","entriesScanned":)";
    append_number(out, progress.entries_scanned);
    out += R"(,"bytesScanned":)";
    append_number(out, progress.bytes_scanned);
    out += R"(,"currentPath":")";
    out += folder_escaped_;
    // The folder part ends in a separator, an ASCII byte: no UTF-8 sequence spans the two parts,
    // so escaping and checking them apart gives what the whole path would.
    if (!append_escaped(out, path.substr(folder_.size()))) {
        out.resize(start);
        return false;
    }
    out += "\"}";
    return true;
}

// Makes folder_ the part of `path` up to its last separator, escaping it only when it changed;
// false when that part is not valid UTF-8.
bool EventText::use_folder(std::string_view path) {
    if (path.starts_with(folder_) && !has_separator(path.substr(folder_.size()))) return folder_ok_;
    std::size_t cut = path.size();
    while (cut > 0 && !is_path_separator(path[cut - 1])) --cut;
    folder_.assign(path.substr(0, cut));
    folder_escaped_.clear();
    folder_ok_ = append_escaped(folder_escaped_, folder_);
    return folder_ok_;
}

}  // namespace corvane::json

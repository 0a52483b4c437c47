#include "core/platform/wide_path_windows.hpp"

#include <windows.h>

#include <cstdint>

namespace corvane::detail {
namespace {

void append_code_point(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool is_high_surrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// One code point (or lone surrogate) decoded at `at`; `length` 0 when the bytes there are not
// a well-formed sequence of the generalised form.
std::uint32_t decode(std::string_view s, std::size_t at, std::size_t& length) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    length = 0;
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    std::size_t need = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (need == 0 || at + need > s.size()) return 0;
    for (std::size_t k = 1; k < need; ++k)
        if (!is_continuation(byte(at + k))) return 0;
    std::uint32_t c = need == 2 ? lead & 0x1F : need == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < need; ++k) c = (c << 6) | (byte(at + k) & 0x3F);
    const bool overlong = (need == 3 && c < 0x800) || (need == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF) return 0;
    length = need;
    return c;
}

// An absolute path whose components are all names: it can take the prefix as it is. Anything
// else goes through GetFullPathNameW, which also drops trailing dots and blanks of names, so
// it is kept for the paths that need it.
bool is_plain_absolute(std::wstring_view wide) {
    const bool drive = wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\';
    const bool share = wide.starts_with(L"\\\\");
    if (!drive && !share) return false;
    for (std::size_t start = drive ? 3 : 2; start <= wide.size();) {
        std::size_t end = wide.find(L'\\', start);
        if (end == std::wstring_view::npos) end = wide.size();
        const std::wstring_view part = wide.substr(start, end - start);
        if (part == L"." || part == L"..") return false;
        if (part.empty() && end != wide.size()) return false;  // doubled separators
        start = end + 1;
    }
    return true;
}

std::wstring with_prefix(std::wstring_view full) {
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + std::wstring(full.substr(2));
    return L"\\\\?\\" + std::wstring(full);
}

}  // namespace

void append_utf8(std::string& out, std::wstring_view wide) {
    for (std::size_t i = 0; i < wide.size(); ++i) {
        std::uint32_t c = static_cast<std::uint16_t>(wide[i]);
        if (is_high_surrogate(c) && i + 1 < wide.size() && is_low_surrogate(static_cast<std::uint16_t>(wide[i + 1]))) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint16_t>(wide[i + 1]) - 0xDC00);
            ++i;
        }
        append_code_point(out, c);  // an unpaired surrogate is written as its own three bytes
    }
}

std::string to_utf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    append_utf8(out, wide);
    return out;
}

std::wstring to_wide(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t length = 0;
        const std::uint32_t c = decode(bytes, i, length);
        if (length == 0) {
            out += L'\xFFFD';
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(c);
        }
        i += length;
    }
    return out;
}

std::wstring extended_path(std::string_view path) {
    std::wstring wide = to_wide(path);
    if (wide.empty()) return wide;
    if (wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) return wide;
    for (auto& c : wide)
        if (c == L'/') c = L'\\';
    if (is_plain_absolute(wide)) return with_prefix(wide);
    // The full path: relative parts resolved against the working directory and the drive.
    DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return wide;  // the system refuses it: let the call that uses it say why
    std::wstring full(size, L'\0');
    size = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (size == 0 || size >= full.size()) return wide;
    full.resize(size);
    return with_prefix(full);
}

}  // namespace corvane::detail

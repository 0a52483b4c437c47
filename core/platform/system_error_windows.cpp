// The system's message for a Win32 error code, from FormatMessageW in the user's language.
#include "core/platform/system_error.hpp"

#include <windows.h>

#include <memory>

#include "core/platform/wide_path_windows.hpp"

namespace corvane {
namespace {

struct LocalFreeDeleter {
    void operator()(wchar_t* text) const { LocalFree(text); }
};

std::string system_message(DWORD code) {
    wchar_t* raw = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD length = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
    const std::unique_ptr<wchar_t, LocalFreeDeleter> owned(raw);
    if (length == 0 || !raw) return "Unknown error";
    std::wstring_view text(raw, length);
    // The messages end with a line break, which would split the " (os error N)" that follows.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.remove_suffix(1);
    return detail::to_utf8(text);
}

}  // namespace

std::string os_error_text(int code) {
    return system_message(static_cast<DWORD>(code)) + " (os error " + std::to_string(code) + ")";
}

int link_loop_error() { return ERROR_CANT_RESOLVE_FILENAME; }
int invalid_name_error() { return ERROR_INVALID_NAME; }

}  // namespace corvane

// Canonical paths on Windows: the path is opened (links followed, or for an entry's own path a
// link at its end opened itself) and the system names the file it reached with
// GetFinalPathNameByHandleW, in the extended-length form with a drive letter.
#include "core/platform/canonical_path.hpp"

#include <windows.h>

#include "core/platform/system_error.hpp"
#include "core/platform/wide_path_windows.hpp"
#include "core/platform/handle_windows.hpp"
#include "core/platform/platform_path.hpp"

namespace corvane {
namespace {

// The name the system gives the file at `path` when opened with `flags`: FILE_FLAG_BACKUP_SEMANTICS
// (folders need it) and, to name a link rather than what it leads to, FILE_FLAG_OPEN_REPARSE_POINT.
std::expected<std::string, std::string> final_path(std::string_view path, DWORD flags) {
    if (path.find('\0') != std::string_view::npos) return std::unexpected(os_error_text(invalid_name_error()));
    const std::wstring wide = detail::extended_path(path);
    if (wide.empty()) return std::unexpected(os_error_text(ERROR_PATH_NOT_FOUND));
    // No access right is asked for: naming a file needs none.
    const detail::WindowsHandle file(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                 nullptr, OPEN_EXISTING, flags, nullptr));
    if (!file) return std::unexpected(os_error_text(static_cast<int>(GetLastError())));
    std::wstring final(1024, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(file.get(), final.data(), static_cast<DWORD>(final.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return std::unexpected(os_error_text(static_cast<int>(GetLastError())));
        if (length < final.size()) {
            final.resize(length);
            break;
        }
        final.resize(length + 1);  // too small: `length` is the size needed
    }
    return detail::to_utf8(final);
}

}  // namespace

std::expected<std::string, std::string> canonical_path(std::string_view path) {
    return final_path(path, FILE_FLAG_BACKUP_SEMANTICS);
}

// The extended form is made lexically ("." and ".." taken out), so only a path that ends in a
// separator has a folder, not an entry, at its end.
std::expected<std::string, std::string> canonical_entry_path(std::string_view path) {
    if (path.empty() || is_path_separator(path.back())) return canonical_path(path);
    return final_path(path, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
}

}  // namespace corvane

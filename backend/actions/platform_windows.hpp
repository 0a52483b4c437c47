// The Windows platform behind Platform: its parts, each in its own *_windows.cpp file, and the
// platform assembled from them (platform_windows.cpp). Windows builds only.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <expected>
#include <string>
#include <vector>

#include "backend/actions/platform.hpp"

namespace corvane::desktop::windows_platform {

std::expected<void, std::string> trash(const std::string& path);
std::expected<void, std::string> reveal(const std::string& path);
std::expected<void, std::string> open(const std::string& path_text);
std::vector<VolumeInfo> list_volumes();

// COM on the calling thread for the length of one call, in the single-threaded apartment the
// shell's objects want. A thread that already chose another apartment keeps it.
class ComScope {
public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }

private:
    HRESULT result_;
};

// The readable text of a failed HRESULT: the system's message and code for a Win32 error,
// otherwise the system's message (when it has one) and the HRESULT in hexadecimal.
std::string hresult_text(HRESULT result);

// The path the shell parses: the extended-length prefix taken off (\\?\C:\x becomes C:\x and
// \\?\UNC\server\share becomes \\server\share); other paths as they are, '/' made '\'.
std::wstring shell_path(std::string_view path);

}  // namespace corvane::desktop::windows_platform

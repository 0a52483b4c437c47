/*
 * Puts the Windows shell functions behind Platform and holds two text helpers declared for them in
 * the header. Calls pass only the item's path on, so the scan root and its identity go unused
 * here. hresult_text turns a failed HRESULT into a message, and shell_path turns a stored path
 * into the form the shell parses.
 */
#include "core/platform/system_error.hpp"
#include "core/platform/wide_path_windows.hpp"
#include "backend/actions/platform_windows.hpp"

#include <cstdio>
#include <memory>

namespace corvane::desktop {
namespace {

class WindowsPlatform final : public Platform {
public:
    std::expected<void, std::string> reveal(const ItemLocation& item) override { return windows_platform::reveal(item.path); }
    std::expected<void, std::string> open(const ItemLocation& item) override { return windows_platform::open(item.path); }
    std::expected<TrashEntry, std::string> trash(const ItemLocation& item) override {
        // The move reports only success or an error, so the entry returned on success is a default
        // one that does not say where the item went.
        if (auto moved = windows_platform::trash(item.path); !moved) return std::unexpected(moved.error());
        return TrashEntry{};
    }
    // Putting an item back from the recycle bin is planned (ARCHITECTURE.md), not yet built.
    std::expected<std::string, std::string> restore(const TrashedItem&) override {
        return std::unexpected(std::string("putting items back from the recycle bin is not available on Windows yet"));
    }
    std::vector<VolumeInfo> list_volumes() override { return windows_platform::list_volumes(); }
};

}  // namespace

std::shared_ptr<Platform> make_platform() { return std::make_shared<WindowsPlatform>(); }

namespace windows_platform {

std::string hresult_text(HRESULT result) {
    // A wrapped Win32 error is unwrapped first: 0x80070005 has facility 7 and code 5, so
    // os_error_text gets 5.
    if (HRESULT_FACILITY(result) == FACILITY_WIN32) return os_error_text(HRESULT_CODE(result));
    char code[32];
    std::snprintf(code, sizeof code, "HRESULT 0x%08lX", static_cast<unsigned long>(result));
    wchar_t* raw = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD length = FormatMessageW(flags, nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
    // FormatMessageW allocates the buffer itself, so it must be released with LocalFree; on
    // failure raw stays null and the deleter is not run.
    const std::unique_ptr<wchar_t, decltype(&LocalFree)> owned(raw, &LocalFree);
    if (length == 0 || !raw) return std::string("the system reported ") + code;
    std::wstring_view text(raw, length);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.remove_suffix(1);
    return detail::to_utf8(text) + " (" + code + ")";
}

std::wstring shell_path(std::string_view path) {
    std::wstring wide = detail::to_wide(path);
    // This longer prefix, eight characters, must be tested before the four-character one, which it
    // also matches: \\?\UNC\server\share would otherwise come out as UNC\server\share.
    if (wide.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + wide.substr(8);
    if (wide.starts_with(L"\\\\?\\")) return wide.substr(4);
    for (auto& c : wide)
        if (c == L'/') c = L'\\';
    return wide;
}

}  // namespace windows_platform
}  // namespace corvane::desktop

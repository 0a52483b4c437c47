// Reveal and open on Windows. Reveal asks the shell to open the item's folder with the item
// selected (SHOpenFolderAndSelectItems); when the shell cannot find the item there, the folder
// is opened through ShellExecuteExW instead. Open hands the path to ShellExecuteExW with the
// default verb, so a file opens in the application associated with its type and a folder in
// Explorer. Errors become texts; the shell shows no error box of its own.
#include "backend/actions/platform_windows.hpp"

#include <shellapi.h>
#include <shlobj.h>

#include "core/platform/canonical_path.hpp"
#include "core/platform/system_error.hpp"
#include "core/records/text.hpp"

namespace corvane::desktop::windows_platform {
namespace {

std::expected<void, DWORD> shell_execute(const std::wstring& file) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // Synchronous (the COM scope ends with the call) and without the shell's error dialogs.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = nullptr;  // the default verb
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) return std::unexpected(GetLastError());
    return {};
}

struct PidlDeleter {
    void operator()(ITEMIDLIST* list) const { ILFree(list); }
};

std::wstring parent_folder(std::wstring path) {
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    const auto slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return path;
    return path.substr(0, slash == 2 && path[1] == L':' ? 3 : slash);  // keep C:\ whole
}

}  // namespace

std::expected<void, std::string> reveal(const std::string& path) {
    auto canonical = canonical_entry_path(path);
    if (!canonical) return std::unexpected("cannot reveal " + lossy_utf8(path) + ": " + canonical.error());
    const std::wstring item = shell_path(*canonical);
    const ComScope com;
    const std::unique_ptr<ITEMIDLIST, PidlDeleter> list(ILCreateFromPathW(item.c_str()));
    if (list) {
        const HRESULT shown = SHOpenFolderAndSelectItems(list.get(), 0, nullptr, 0);
        if (SUCCEEDED(shown)) return {};
    }
    // The shell could not find the item: show its folder at least.
    if (auto opened = shell_execute(parent_folder(item)); !opened) {
        return std::unexpected("cannot reveal " + lossy_utf8(*canonical) + ": " + os_error_text(static_cast<int>(opened.error())));
    }
    return {};
}

std::expected<void, std::string> open(const std::string& path_text) {
    const ComScope com;
    if (auto opened = shell_execute(shell_path(path_text)); !opened)
        return std::unexpected("cannot open " + path_text + ": " + os_error_text(static_cast<int>(opened.error())));
    return {};
}

}  // namespace corvane::desktop::windows_platform

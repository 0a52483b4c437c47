// The recycle bin on Windows: the shell's IFileOperation deletes the item with undo allowed,
// which moves it to the recycle bin. No confirmation, progress or error dialog is shown; the
// shell warns only when the item cannot be recycled and would be deleted for good.
#include "backend/actions/platform_windows.hpp"

#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "core/platform/canonical_path.hpp"
#include "core/platform/system_error.hpp"
#include "core/records/text.hpp"
#include "core/platform/wide_path_windows.hpp"

namespace corvane::desktop::windows_platform {
namespace {

// Releases a COM interface when it goes out of scope.
template <typename T>
struct ComPtr {
    T* p = nullptr;
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
    void** out() { return reinterpret_cast<void**>(&p); }
};

constexpr DWORD recycle_flags =
    FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI | FOF_WANTNUKEWARNING;
static_assert(recycle_flags == 0x4654);

}  // namespace

std::expected<void, std::string> trash(const std::string& path) {
    // The item's own place (in the extended-length form): a link or junction is recycled
    // itself, never what it leads to.
    auto canonical = canonical_entry_path(path);
    if (!canonical) return std::unexpected("cannot move " + lossy_utf8(path) + " to the recycle bin: " + canonical.error());
    const std::wstring item_path = detail::to_wide(*canonical);
    auto failed = [&](HRESULT result) {
        return std::unexpected("cannot move " + lossy_utf8(*canonical) + " to the recycle bin: " + hresult_text(result));
    };
    const ComScope com;
    ComPtr<IFileOperation> operation;
    HRESULT result = CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation, operation.out());
    if (FAILED(result)) return failed(result);
    if (FAILED(result = operation->SetOperationFlags(recycle_flags))) return failed(result);
    ComPtr<IShellItem> item;
    result = SHCreateItemFromParsingName(item_path.c_str(), nullptr, IID_IShellItem, item.out());
    if (FAILED(result)) return failed(result);
    if (FAILED(result = operation->DeleteItem(item.p, nullptr))) return failed(result);
    if (FAILED(result = operation->PerformOperations())) return failed(result);
    BOOL aborted = FALSE;
    if (FAILED(result = operation->GetAnyOperationsAborted(&aborted))) return failed(result);
    if (aborted) return std::unexpected("moving " + lossy_utf8(*canonical) + " to the recycle bin was stopped before it finished");
    return {};
}

}  // namespace corvane::desktop::windows_platform

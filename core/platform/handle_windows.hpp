// An owned Win32 file handle, closed when it goes out of scope. Windows builds only.
#pragma once

#include <windows.h>

#include <utility>

namespace corvane::detail {

// INVALID_HANDLE_VALUE marks the empty state. A move leaves its source empty, so one object at a
// time closes the handle.
class WindowsHandle {
public:
    WindowsHandle() = default;
    explicit WindowsHandle(HANDLE handle) : handle_(handle) {}
    WindowsHandle(WindowsHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    WindowsHandle& operator=(WindowsHandle&& other) noexcept {
        // Without this check a self-move would close the handle it is meant to keep.
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    WindowsHandle(const WindowsHandle&) = delete;
    WindowsHandle& operator=(const WindowsHandle&) = delete;
    ~WindowsHandle() { reset(); }

    // Null counts as empty too, since some Win32 calls report failure with it.
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    void reset() {
        if (*this) CloseHandle(handle_);
        // Emptied after closing, so a second reset or the destructor does not close it again.
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace corvane::detail

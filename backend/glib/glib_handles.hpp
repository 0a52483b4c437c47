// Owning wrappers for the C handles of GLib, GIO, GTK and WebKit: a move-only handle with its
// release function, a reference-counting pointer for GObjects, and GError turned into text in one
// place. The one family for the whole program: the backend's platform files and the shell share
// it, so it sits in namespace corvane where both find it.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include <glib-object.h>

namespace corvane {

// Owns one C handle and releases it with `release` when it goes out of scope.
template <typename T, void (*release)(T*)>
class handle {
public:
    handle() = default;
    explicit handle(T* raw) : raw_(raw) {}
    handle(handle&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
    handle& operator=(handle&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.raw_, nullptr));
        }
        return *this;
    }
    handle(const handle&) = delete;
    handle& operator=(const handle&) = delete;
    ~handle() { reset(); }

    void reset(T* raw = nullptr) {
        if (raw_ != nullptr) {
            release(raw_);
        }
        raw_ = raw;
    }
    T* release_ownership() { return std::exchange(raw_, nullptr); }
    T* get() const { return raw_; }
    T** out() {
        reset();
        return &raw_;
    }
    explicit operator bool() const { return raw_ != nullptr; }

private:
    T* raw_ = nullptr;
};

inline void free_chars(char* text) { g_free(text); }
using g_chars = handle<char, free_chars>;
using g_error_ptr = handle<GError, g_error_free>;
using g_bytes_ptr = handle<GBytes, g_bytes_unref>;
using g_variant_ptr = handle<GVariant, g_variant_unref>;

// A reference-counted GObject. `adopt` takes over a reference the caller owns (a constructor's
// result); `retain` adds one of its own.
template <typename T>
class gobject_ptr {
public:
    gobject_ptr() = default;
    static gobject_ptr adopt(T* raw) { return gobject_ptr(raw); }
    static gobject_ptr retain(T* raw) {
        if (raw != nullptr) {
            g_object_ref(raw);
        }
        return gobject_ptr(raw);
    }
    gobject_ptr(const gobject_ptr& other) : raw_(other.raw_) {
        if (raw_ != nullptr) {
            g_object_ref(raw_);
        }
    }
    gobject_ptr(gobject_ptr&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
    gobject_ptr& operator=(gobject_ptr other) noexcept {
        std::swap(raw_, other.raw_);
        return *this;
    }
    ~gobject_ptr() {
        if (raw_ != nullptr) {
            g_object_unref(raw_);
        }
    }
    T* get() const { return raw_; }
    explicit operator bool() const { return raw_ != nullptr; }

private:
    explicit gobject_ptr(T* raw) : raw_(raw) {}
    T* raw_ = nullptr;
};

// A C callback's user data owns a C++ object: `user_data` hands it over, `take_user_data` takes
// it back in the callback that ends its life, and `free_user_data` serves as the destroy notify.
template <typename T>
gpointer user_data(std::unique_ptr<T> object) {
    return object.release();
}
template <typename T>
std::unique_ptr<T> take_user_data(gpointer data) {
    return std::unique_ptr<T>(static_cast<T*>(data));
}
template <typename T>
void free_user_data(gpointer data) {
    take_user_data<T>(data);
}

// The message of a GError, or `fallback` when there is none.
inline std::string error_text(const g_error_ptr& error, const char* fallback = "unknown error") {
    return error ? std::string(error.get()->message) : std::string(fallback);
}

}  // namespace corvane

// Owning handles for the GLib and GIO objects the Linux actions use.
#pragma once

#include <memory>

#include <gio/gio.h>

namespace corvane::desktop {

struct GObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
// Holds one reference on a GObject and drops it when it goes.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectRelease>;

struct GErrorRelease {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorRelease>;

struct GFreeRelease {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeRelease>;

struct GVariantRelease {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantRelease>;

}  // namespace corvane::desktop

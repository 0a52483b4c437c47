// The trash on Linux: GIO's implementation of the freedesktop.org trash, which moves the item to
// $XDG_DATA_HOME/Trash (or .Trash-$uid at the top of another mount) and writes its .trashinfo.
// It moves or fails; it never deletes.
#include "backend/actions/platform_linux.hpp"

#include <gio/gio.h>

#include "backend/glib/glib_handles.hpp"

namespace corvane::desktop::linux_platform {

std::expected<void, std::string> trash(const std::string& path) {
    const auto file = gobject_ptr<GFile>::adopt(g_file_new_for_path(path.c_str()));
    g_error_ptr error;
    if (g_file_trash(file.get(), nullptr, error.out())) return {};
    return std::unexpected(error_text(error, "the item could not be moved to the trash"));
}

}  // namespace corvane::desktop::linux_platform

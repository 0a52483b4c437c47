// The trash on Linux: GIO's implementation of the freedesktop.org trash, which moves the item to
// $XDG_DATA_HOME/Trash (or .Trash-$uid at the top of another mount) and writes its .trashinfo.
// It moves or fails; it never deletes.
#include "desktop/actions/linux_facilities.hpp"

#include "desktop/actions/glib_handles_linux.hpp"

namespace corvane::desktop::linux_platform {

std::expected<void, std::string> trash(const std::string& path) {
    const GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    GError* raw_error = nullptr;
    if (g_file_trash(file.get(), nullptr, &raw_error)) return {};
    const GErrorPtr error(raw_error);
    return std::unexpected(std::string(error ? error->message : "the item could not be moved to the trash"));
}

}  // namespace corvane::desktop::linux_platform

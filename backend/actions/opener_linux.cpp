// Reveal and open on Linux. Reveal asks the session's file manager over D-Bus
// (org.freedesktop.FileManager1.ShowItems) to show the item selected; when none answers it opens
// the containing folder with the default handler. Open hands the item's URI to the default
// application, started apart from this program (its own session, standard streams on
// /dev/null). Nothing here starts a session bus: without one, reveal falls back at once.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "core/platform/file_descriptor_linux.hpp"
#include "core/platform/system_error.hpp"
#include "core/records/records.hpp"
#include "core/records/text.hpp"
#include "backend/actions/beneath_linux.hpp"
#include "backend/actions/platform_linux.hpp"
#include "backend/glib/glib_handles.hpp"

namespace corvane::desktop::linux_platform {
namespace {

constexpr int dbus_timeout_ms = 3000;

// Cancels a blocking GIO call that takes longer than its time.
class Deadline {
public:
    Deadline(GCancellable* cancellable, std::chrono::milliseconds limit)
        : cancellable_(cancellable), watcher_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) g_cancellable_cancel(cancellable_);
          }) {}
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_one();
    }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::jthread watcher_;  // last: joined first, once done_ is set
};

// The session bus's address, only when a bus is already running for this user.
std::expected<std::string, std::string> session_bus_address() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return std::string(address);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat info {};
        if (stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
            const g_chars escaped(g_dbus_address_escape_value(socket.c_str()));
            return "unix:path=" + std::string(escaped.get());
        }
    }
    return std::unexpected(std::string("no session bus is running"));
}

std::expected<void, std::string> show_items(const std::string& uri) {
    auto address = session_bus_address();
    if (!address) return std::unexpected(address.error());
    const auto cancellable = gobject_ptr<GCancellable>::adopt(g_cancellable_new());
    const Deadline deadline(cancellable.get(), std::chrono::milliseconds(dbus_timeout_ms));
    g_error_ptr error;
    const auto bus = gobject_ptr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable.get(), error.out()));
    if (!bus) return std::unexpected(error_text(error, "the session bus cannot be reached"));

    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", uri.c_str());
    const g_variant_ptr reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, dbus_timeout_ms,
        cancellable.get(), error.out()));
    g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    if (!reply) return std::unexpected(error_text(error, "the file manager did not answer"));
    return {};
}

// Runs in the launched program's process before it starts: a session of its own, so that it
// neither shares this program's terminal nor ends with its process group.
void own_session(gpointer) { ::setsid(); }

// Starts `app` on `uri` with standard input, output and error on /dev/null: a program started
// here must never write into this program's output (the JSON lines of `corvane-cli serve`) nor
// hold its pipes open after it has ended. Applications that GIO starts over D-Bus get no process
// of ours at all.
std::expected<void, std::string> launch(GAppInfo* app, const std::string& uri) {
    GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
    g_error_ptr error;
    if (G_IS_DESKTOP_APP_INFO(app)) {
        const FileDescriptor null(::open("/dev/null", O_RDWR | O_CLOEXEC));
        if (!null) return std::unexpected("/dev/null: " + os_error_text(errno));
        if (g_desktop_app_info_launch_uris_as_manager_with_fds(G_DESKTOP_APP_INFO(app), &uris, nullptr, G_SPAWN_SEARCH_PATH,
                                                               own_session, nullptr, nullptr, nullptr, null.get(),
                                                               null.get(), null.get(), error.out()))
            return {};
    } else if (g_app_info_launch_uris(app, &uris, nullptr, error.out())) {
        return {};
    }
    return std::unexpected(error_text(error, "the application could not be started"));
}

std::expected<void, std::string> launch_default(const std::string& uri) {
    const auto file = gobject_ptr<GFile>::adopt(g_file_new_for_uri(uri.c_str()));
    g_error_ptr error;
    const auto app = gobject_ptr<GAppInfo>::adopt(g_file_query_default_handler(file.get(), nullptr, error.out()));
    if (!app) return std::unexpected(error_text(error, "no application opens it"));
    return launch(app.get(), uri);
}

std::string file_uri(const std::string& path) {
    const auto file = gobject_ptr<GFile>::adopt(g_file_new_for_path(path.c_str()));
    const g_chars uri(g_file_get_uri(file.get()));
    return uri.get();
}

// The item's path once it is reached from the root without a link on the way; the root is the
// user's own choice and is taken as it is.
std::expected<std::string, std::string> contained_path(const ItemLocation& item) {
    if (item.path == item.root) return item.path;
    auto held = hold_beneath(item);
    if (!held) return std::unexpected(held.error());
    return item.path;
}

}  // namespace

std::expected<void, std::string> reveal(const ItemLocation& location) {
    auto contained = contained_path(location);
    if (!contained) return std::unexpected("cannot reveal " + lossy_utf8(location.path) + ": " + contained.error());
    const std::string& item = *contained;
    auto shown = show_items(file_uri(item));
    if (shown) return {};
    const auto file = gobject_ptr<GFile>::adopt(g_file_new_for_path(item.c_str()));
    const auto folder = gobject_ptr<GFile>::adopt(g_file_get_parent(file.get()));
    const g_chars folder_uri(g_file_get_uri(folder ? folder.get() : file.get()));
    auto opened = launch_default(folder_uri.get());
    if (opened) return {};
    return std::unexpected("cannot reveal " + lossy_utf8(item) + ": the file manager did not answer (" + shown.error() +
                           ") and the folder could not be opened (" + opened.error() + ")");
}

std::expected<void, std::string> open(const ItemLocation& location) {
    auto contained = contained_path(location);
    if (!contained) return std::unexpected("cannot open " + lossy_utf8(location.path) + ": " + contained.error());
    auto opened = launch_default(file_uri(*contained));
    if (opened) return {};
    return std::unexpected("cannot open " + lossy_utf8(location.path) + ": " + opened.error());
}

}  // namespace corvane::desktop::linux_platform

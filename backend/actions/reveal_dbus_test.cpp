// reveal_item's main road: a file manager on the session bus answers ShowItems. The test runs a
// private bus and serves org.freedesktop.FileManager1 on it from a thread of its own.
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <signal.h>
#include <thread>
#include <unistd.h>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

// Parsed in serve() to register the object; the argument types here must agree with the format
// string the handler unpacks them with.
constexpr const char* interface_xml = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)";

// A bus daemon for this test only, stopped when the test ends.
class PrivateBus {
public:
    // Starts the daemon and blocks until it prints its address on the pipe. When it cannot be
    // started or prints nothing, address_ stays empty, which the test takes as the sign to skip.
    PrivateBus() {
        const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
        gint out = -1;
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                      nullptr, &pid_, nullptr, &out, nullptr, &error)) {
            g_clear_error(&error);
            return;
        }
        FILE* stream = fdopen(out, "r");
        char line[1024] = {};
        // The address ends at the newline, which must not become part of it.
        if (stream && std::fgets(line, sizeof line, stream)) address_ = std::string(line, std::strcspn(line, "\n"));
        if (stream) std::fclose(stream);
    }
    ~PrivateBus() {
        // A pid of 0 means nothing was started, and kill(0, ...) would signal the test's own
        // process group.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            g_spawn_close_pid(pid_);
        }
    }
    const std::string& address() const { return address_; }

private:
    GPid pid_ = 0;
    std::string address_;
};

// Serves ShowItems on the bus and records the URIs it was asked to show.
class FakeFileManager {
public:
    // Returns only once serve() has either claimed the name or given up, so serving() has its
    // final value by then.
    explicit FakeFileManager(const std::string& address) : context_(g_main_context_new()) {
        loop_ = g_main_loop_new(context_, FALSE);
        thread_ = std::thread([this, address] { serve(address); });
        std::unique_lock lock(mutex_);
        ready_cv_.wait(lock, [this] { return ready_; });
    }
    ~FakeFileManager() {
        // The quit is handed to the loop's own context. The join has to come before the unrefs,
        // since serve() uses the loop and the context until it returns.
        g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        }, loop_);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    bool serving() const { return serving_; }
    std::vector<std::string> shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    void serve(const std::string& address) {
        // GDBus delivers method calls to the context that is the thread's default when the object
        // is registered. Without this push they would go to the global context, which nothing here
        // runs.
        g_main_context_push_thread_default(context_);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (bus) {
            GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
            static const GDBusInterfaceVTable vtable = {
                [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                   GDBusMethodInvocation* invocation, gpointer self) {
                    GVariantIter* uris = nullptr;
                    const gchar* startup = nullptr;
                    // The array comes back as a new iterator, freed below, while &s only borrows
                    // the string from parameters.
                    g_variant_get(parameters, "(as&s)", &uris, &startup);
                    const gchar* uri = nullptr;
                    auto* manager = static_cast<FakeFileManager*>(self);
                    while (g_variant_iter_loop(uris, "&s", &uri)) {
                        // The handler runs on the serving thread while shown() is called from the
                        // test's thread. emplace_back copies the URI, which is borrowed from the
                        // message.
                        std::lock_guard lock(manager->mutex_);
                        manager->shown_.emplace_back(uri);
                    }
                    g_variant_iter_free(uris);
                    // Replying after the URIs are recorded means that a caller holding its reply
                    // will find them in shown().
                    g_dbus_method_invocation_return_value(invocation, nullptr);
                },
                nullptr, nullptr, {}};
            g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable, this,
                                              nullptr, nullptr);
            // The name is requested after the object is registered, so a client that finds the
            // name finds ShowItems behind it. The call waits at most 3000 ms.
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000,
                nullptr, nullptr);
            serving_ = reply != nullptr;
            if (reply) g_variant_unref(reply);
            g_dbus_node_info_unref(info);
        }
        {
            std::lock_guard lock(mutex_);
            // Set on failure too, or the constructor would wait forever. serving_ is written
            // before this lock is taken, so the constructor's thread sees its value once it sees
            // ready_.
            ready_ = true;
        }
        ready_cv_.notify_all();
        // Without the name there is nothing to serve, so the thread goes straight to its cleanup.
        if (serving_) g_main_loop_run(loop_);
        if (bus) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_main_context_pop_thread_default(context_);
    }

    GMainContext* context_;
    GMainLoop* loop_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_cv_;
    bool ready_ = false;
    bool serving_ = false;
    std::vector<std::string> shown_;
};

TEST(RevealItem, AskTheSessionFileManagerToShowTheItemSelected) {
    PrivateBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
    // Declared after the bus and so destroyed before it: the connection closes while the daemon is
    // still running.
    FakeFileManager manager(bus.address());
    ASSERT_TRUE(manager.serving());

    TempDir dir;
    write_file(dir / "my file.txt", "x");
    Backend backend;
    const std::string scan_id = backend.scan(dir.path());
    // Set just around the two calls, so that reveal_item finds the private bus instead of the
    // user's own session.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    const CommandResult root = backend.call("reveal_item", R"({"scan_id":")" + scan_id + R"(","node_id":0})");
    const CommandResult file = backend.call("reveal_item", R"({"scan_id":")" + scan_id + R"(","node_id":1})");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");

    EXPECT_EQ(root, (CommandResult{CommandResult::Kind::ok, "null"}));
    EXPECT_EQ(file, (CommandResult{CommandResult::Kind::ok, "null"}));
    const std::string canonical = fs::canonical(dir.path()).string();
    // The whole list is compared, so an extra, missing or reordered request fails. Node 0 is the
    // scanned folder and node 1 the file, whose space must arrive escaped as %20.
    EXPECT_EQ(manager.shown(), (std::vector<std::string>{"file://" + canonical, "file://" + canonical + "/my%20file.txt"}));
}

}  // namespace
}  // namespace corvane::desktop::testing

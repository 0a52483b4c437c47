#include "desktop/shell/application.hpp"

#include <algorithm>
#include <system_error>

#include <gtk/gtk.h>

#include "desktop/shell/bridge/bridge.hpp"
#include "desktop/shell/bridge/worker_pool.hpp"
#include "desktop/shell/channels/page_channels.hpp"
#include "desktop/shell/dialogs/script_dialogs.hpp"
#include "desktop/shell/window/automation.hpp"
#include "desktop/shell/window/navigation.hpp"
#include "desktop/shell/window/rendering.hpp"
#include "desktop/shell/window/web_process_heap.hpp"
#include "desktop/shell/window/web_view.hpp"

// The window's icons, compiled in (and registered at load) by glib-compile-resources.
extern "C" GResource* corvane_icons_get_resource(void);

namespace corvane::shell {
namespace {

constexpr unsigned kCommandThreads = 4;

// Icons live under "<application path>/icons" as the hicolor theme lays them out.
void register_icons(const std::string& identifier) {
    // Naming the resource links it in; its constructor has registered it.
    static_cast<void>(corvane_icons_get_resource());
    std::string path = "/" + identifier + "/icons";
    std::ranges::replace(path, '.', '/');
    gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(gdk_display_get_default()), path.c_str());
}

CommandHandler no_commands() {
    return [](std::string_view command, std::string_view, const desktop::ChannelResolver&) {
        return desktop::CommandResult{desktop::CommandResult::Kind::fail, "Command " + std::string(command) + " not found"};
    };
}

// Everything the running application holds; lives until the event loop has ended.
class Runtime {
public:
    Runtime(const AppConfig& config, Facilities facilities, CommandHandler commands)
        : config_(config),
          facilities_(facilities),
          commands_(commands ? std::move(commands) : no_commands()),
          pool_(kCommandThreads),
          operations_(config.granted_operations, facilities, settings_directory(config.identifier)) {}

    std::expected<int, std::string> run() {
        // The program name becomes the window's X11 class, as the identifier becomes its Wayland
        // application id: the desktop then matches the window to the menu entry of that name.
        g_set_prgname(config_.identifier.c_str());
        gobject_ptr<GtkApplication> app = gobject_ptr<GtkApplication>::adopt(
            gtk_application_new(config_.identifier.c_str(), G_APPLICATION_NON_UNIQUE));
        g_signal_connect(app.get(), "activate", G_CALLBACK(+[](GtkApplication* a, gpointer self) {
                             static_cast<Runtime*>(self)->activate(a);
                         }),
                         this);
        // The program takes no arguments: none are handed on to GTK.
        int status = g_application_run(G_APPLICATION(app.get()), 0, nullptr);
        if (channels_) {
            channels_->close_all();
        }
        if (!failure_.empty()) {
            return std::unexpected(failure_);
        }
        return status;
    }

private:
    void activate(GtkApplication* app) {
        auto page = create_page_view(config_.assets, config_.automation);
        if (!page) {
            failure_ = page.error();
            g_application_quit(G_APPLICATION(app));
            return;
        }
        page_ = std::move(*page);
        auto* window = create_window(app);
        operations_.set_parent(window);
        channels_ = std::make_unique<ChannelHub>(page_.view);
        bridge_ = std::make_unique<Bridge>(commands_, operations_, *channels_, pool_);
        bridge_->attach(page_.view, page_.content.get(), config_.automation);
        connect_page_signals(window);
        gtk_window_set_child(window, GTK_WIDGET(page_.view));
        webkit_web_view_load_uri(page_.view, page_address(config_.window.entry_document).c_str());
        if (config_.automation) {
            serve_automation_sessions(page_.context.get(), config_, page_.view);
        }
        gtk_window_present(window);
    }

    GtkWindow* create_window(GtkApplication* app) {
        const auto& spec = config_.window;
        register_icons(config_.identifier);
        auto* window = GTK_WINDOW(gtk_application_window_new(app));
        gtk_window_set_title(window, spec.title.c_str());
        gtk_window_set_default_size(window, spec.width, spec.height);
        gtk_window_set_resizable(window, spec.resizable);
        gtk_window_set_decorated(window, spec.decorated);
        gtk_window_set_icon_name(window, config_.identifier.c_str());
        // The minimum applies to what the page gets, the window's inner size.
        gtk_widget_set_size_request(GTK_WIDGET(page_.view), spec.min_width, spec.min_height);
        return window;
    }

    void connect_page_signals(GtkWindow* window) {
        connect_navigation_policy(page_.view, facilities_.opener && facilities_.intercept_links);
        if (!config_.automation) {
            // Under WebDriver, WebKit's own dialog handling lets the session read and answer them.
            connect_script_dialogs(page_.view, window);
        } else {
            // A WebDriver session ends by closing its browsing context.
            g_signal_connect_swapped(page_.view, "close", G_CALLBACK(gtk_window_destroy), window);
        }
        g_signal_connect(page_.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             // A new document replaces the page: the old page's channels are gone.
                             if (event == WEBKIT_LOAD_COMMITTED) {
                                 static_cast<Runtime*>(self)->channels_->close_all();
                             }
                         }),
                         this);
        g_signal_connect(page_.view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             static_cast<Runtime*>(self)->channels_->detach_view();
                         }),
                         this);
        g_signal_connect(page_.view, "web-process-terminated",
                         G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
                             static_cast<Runtime*>(self)->channels_->close_all();
                         }),
                         this);
    }

    const AppConfig& config_;
    Facilities facilities_;
    CommandHandler commands_;
    WorkerPool pool_;
    ShellOperations operations_;
    PageView page_;
    std::unique_ptr<ChannelHub> channels_;
    std::unique_ptr<Bridge> bridge_;
    std::string failure_;
};

}  // namespace

ShellBuilder& ShellBuilder::folder_picker() {
    facilities_.folder_picker = true;
    return *this;
}

ShellBuilder& ShellBuilder::opener(bool intercept_links) {
    facilities_.opener = true;
    facilities_.intercept_links = intercept_links;
    return *this;
}

ShellBuilder& ShellBuilder::settings_store() {
    facilities_.settings_store = true;
    return *this;
}

ShellBuilder& ShellBuilder::manage(std::shared_ptr<void> state) {
    managed_.push_back(std::move(state));
    return *this;
}

ShellBuilder& ShellBuilder::commands(CommandHandler handler) {
    commands_ = std::move(handler);
    return *this;
}

std::expected<int, std::string> ShellBuilder::run(const AppConfig& config) {
    choose_web_process_heap();
    choose_window_drawing();
    if (!gtk_init_check()) {
        return std::unexpected("cannot open a display: GTK could not be initialised");
    }
    // Kept past the end on purpose: scan workers may still post to its channels and commands may
    // still run on its threads while the process ends, so nothing of it is torn down.
    std::unique_ptr<Runtime> runtime;
    try {
        runtime = std::make_unique<Runtime>(config, facilities_, commands_);
    } catch (const std::system_error& error) {
        return std::unexpected(std::string("cannot start the command threads: ") + error.what());
    }
    auto status = runtime->run();
    static_cast<void>(runtime.release());
    return status;
}

}  // namespace corvane::shell

/*
 * Queues a task as an idle source on GLib's default main context and returns without waiting for
 * it, which GLib allows from any thread.
 */
#include "desktop/shell/main_thread.hpp"

#include <memory>

#include <glib.h>

#include "backend/glib/glib_handles.hpp"

namespace corvane::shell {

void run_on_main(std::function<void()> task) {
    using Task = std::function<void()>;
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer data) -> gboolean {
            (*static_cast<Task*>(data))();
            // Removing the source makes the task run once; GLib then calls free_user_data to
            // release it.
            return G_SOURCE_REMOVE;
        },
        user_data(std::make_unique<Task>(std::move(task))), free_user_data<Task>);
}

}  // namespace corvane::shell

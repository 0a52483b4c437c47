// The native folder picker, shown without blocking the event loop.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <gtk/gtk.h>

namespace corvane::shell {

// Lets the user choose one folder (or, without `directory`, one file). Calls `done` on the main
// thread with its path, or nothing when the user cancelled.
void pick_path(GtkWindow* parent, bool directory, std::function<void(std::optional<std::string>)> done);

}  // namespace corvane::shell

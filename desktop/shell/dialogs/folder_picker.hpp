// The native folder picker, shown without blocking the event loop.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace corvane::shell {

// Calls `done` on the main thread with the chosen paths, or nothing when the user cancelled.
void pick_paths(GtkWindow* parent, bool directory, bool multiple,
                std::function<void(std::optional<std::vector<std::string>>)> done);

}  // namespace corvane::shell

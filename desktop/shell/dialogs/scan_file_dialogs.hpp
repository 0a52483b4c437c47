// The native dialogs for scan files: choosing one to open, and naming one to export to. Shown
// without blocking the event loop; `done` runs on the main thread with the path, or nothing when
// the user cancelled.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <gtk/gtk.h>

namespace corvane::shell {

using PathDone = std::function<void(std::optional<std::string>)>;

void pick_scan_file(GtkWindow* parent, PathDone done);
// Offers `suggested_name`, with ".json" added when it lacks the ending, in the current folder; the
// answer is the path the user confirmed, unchanged.
void pick_export_file(GtkWindow* parent, const std::string& suggested_name, PathDone done);

}  // namespace corvane::shell

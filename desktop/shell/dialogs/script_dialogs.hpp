// Native message boxes behind the page's alert() and confirm(), answered asynchronously: the
// page's script waits for the answer, the event loop does not.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace corvane::shell {

void connect_script_dialogs(WebKitWebView* view, GtkWindow* parent);

}  // namespace corvane::shell

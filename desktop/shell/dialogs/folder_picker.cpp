/*
 * Shows GTK's native chooser and returns at once; the answer comes later through the dialog's
 * response signal. The callback travels as that signal's user data: on_response takes it back,
 * reads the path, releases the dialog and runs the callback last.
 */
#include "desktop/shell/dialogs/folder_picker.hpp"

#include <memory>

#include "backend/glib/glib_handles.hpp"

namespace corvane::shell {
namespace {

using Done = std::function<void(std::optional<std::string>)>;

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

std::optional<std::string> chosen_path(GtkFileChooser* chooser) {
    auto file = gobject_ptr<GFile>::adopt(gtk_file_chooser_get_file(chooser));
    if (!file) return std::nullopt;
    // A GFile without a local path gives null here and is answered just like a cancel.
    g_chars path(g_file_get_path(file.get()));
    if (!path) return std::nullopt;
    return std::string(path.get());
}

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
    auto done = take_user_data<Done>(data);
    std::optional<std::string> result;
    if (response == GTK_RESPONSE_ACCEPT) {
        result = chosen_path(GTK_FILE_CHOOSER(dialog));
    }
    gtk_native_dialog_destroy(dialog);
    // GTK does not own a native dialog, so this drops the reference that
    // gtk_file_chooser_native_new gave to pick_path.
    g_object_unref(dialog);
    (*done)(std::move(result));
}

}  // namespace

void pick_path(GtkWindow* parent, bool directory, Done done) {
    auto* dialog = gtk_file_chooser_native_new(
        directory ? "Choose a folder" : "Choose a file", parent,
        directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Choose", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), user_data(std::make_unique<Done>(std::move(done))));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace corvane::shell

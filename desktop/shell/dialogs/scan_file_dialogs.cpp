#include "desktop/shell/dialogs/scan_file_dialogs.hpp"

#include <memory>

#include "backend/glib/glib_handles.hpp"
#include "desktop/shell/dialogs/json_file_name.hpp"

namespace corvane::shell {
namespace {

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

std::optional<std::string> chosen_path(GtkFileChooser* chooser) {
    auto file = gobject_ptr<GFile>::adopt(gtk_file_chooser_get_file(chooser));
    if (!file) return std::nullopt;
    g_chars path(g_file_get_path(file.get()));
    if (!path) return std::nullopt;
    return std::string(path.get());
}

// The path is handed on exactly as the dialog confirmed it: a name changed after the dialog has
// answered could be a file it never asked about replacing.
void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
    auto done = take_user_data<PathDone>(data);
    std::optional<std::string> result;
    if (response == GTK_RESPONSE_ACCEPT) result = chosen_path(GTK_FILE_CHOOSER(dialog));
    gtk_native_dialog_destroy(dialog);
    g_object_unref(dialog);
    (*done)(std::move(result));
}

void add_filter(GtkFileChooser* chooser, const char* name, const char* pattern) {
    auto filter = gobject_ptr<GtkFileFilter>::adopt(gtk_file_filter_new());
    gtk_file_filter_set_name(filter.get(), name);
    gtk_file_filter_add_pattern(filter.get(), pattern);
    gtk_file_chooser_add_filter(chooser, filter.get());
}

void show(GtkFileChooserNative* dialog, PathDone done) {
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), user_data(std::make_unique<PathDone>(std::move(done))));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

void pick_scan_file(GtkWindow* parent, PathDone done) {
    auto* dialog = gtk_file_chooser_native_new("Open Scan File", parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    add_filter(GTK_FILE_CHOOSER(dialog), "Scan files (*.json)", "*.json");
    add_filter(GTK_FILE_CHOOSER(dialog), "All files", "*");
    show(dialog, std::move(done));
}

void pick_export_file(GtkWindow* parent, const std::string& suggested_name, PathDone done) {
    auto* dialog = gtk_file_chooser_native_new("Export Scan", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Export", "_Cancel");
    // The dialog is shown the name the export will have, so it asks before replacing that file.
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), with_json_extension(suggested_name).c_str());
    add_filter(GTK_FILE_CHOOSER(dialog), "Scan files (*.json)", "*.json");
    show(dialog, std::move(done));
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace corvane::shell

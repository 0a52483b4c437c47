#include "desktop/shell/dialogs/folder_picker.hpp"

#include <memory>

#include "backend/glib/glib_handles.hpp"

namespace corvane::shell {
namespace {

using Done = std::function<void(std::optional<std::vector<std::string>>)>;

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
    std::vector<std::string> paths;
    auto files = gobject_ptr<GListModel>::adopt(gtk_file_chooser_get_files(chooser));
    for (guint i = 0; i < g_list_model_get_n_items(files.get()); ++i) {
        auto file = gobject_ptr<GFile>::adopt(static_cast<GFile*>(g_list_model_get_item(files.get(), i)));
        g_chars path(g_file_get_path(file.get()));
        if (path) {
            paths.emplace_back(path.get());
        }
    }
    return paths;
}

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
    auto done = take_user_data<Done>(data);
    std::optional<std::vector<std::string>> result;
    if (response == GTK_RESPONSE_ACCEPT) {
        result = chosen_paths(GTK_FILE_CHOOSER(dialog));
    }
    gtk_native_dialog_destroy(dialog);
    g_object_unref(dialog);
    (*done)(std::move(result));
}

}  // namespace

void pick_paths(GtkWindow* parent, bool directory, bool multiple, Done done) {
    auto* dialog = gtk_file_chooser_native_new(
        directory ? "Choose a folder" : "Choose a file", parent,
        directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Choose", "_Cancel");
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), multiple);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), user_data(std::make_unique<Done>(std::move(done))));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace corvane::shell

/*
 * Turns the web view's script-dialog signal into GTK message boxes. on_script_dialog shows the box
 * and keeps a reference to WebKit's dialog; on_answer later passes the choice on, closes that
 * dialog and gives the reference back.
 */
#include "desktop/shell/dialogs/script_dialogs.hpp"

namespace corvane::shell {
namespace {

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

void on_answer(GtkDialog* box, int response, gpointer data) {
    auto* dialog = static_cast<WebKitScriptDialog*>(data);
    // Only a confirm carries an answer. Dismissing the box without a button gives a response other
    // than YES, so it counts as no.
    if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
        webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_YES);
    }
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
    gtk_window_destroy(GTK_WINDOW(box));
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer parent) {
    auto type = webkit_script_dialog_get_dialog_type(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) {
        return FALSE;  // prompt and leave-page questions keep WebKit's own handling
    }
    bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    // The page's message is an argument to "%s", so percent signs in it are not read as formats.
    auto* box = gtk_message_dialog_new(GTK_WINDOW(parent), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                       confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                       confirm ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
                                       webkit_script_dialog_get_message(dialog));
    // This reference keeps the dialog open after the handler returns; on_answer releases it.
    webkit_script_dialog_ref(dialog);
    g_signal_connect(box, "response", G_CALLBACK(on_answer), dialog);
    gtk_window_present(GTK_WINDOW(box));
    return TRUE;
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

void connect_script_dialogs(WebKitWebView* view, GtkWindow* parent) {
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), parent);
}

}  // namespace corvane::shell

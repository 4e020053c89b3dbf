// The long-script prompt as a GTK message dialog; yes stops the scripts.
#include "shell/desktop/script_prompt_dialog.h"

#include <gtk/gtk.h>

namespace qvz {

namespace {

// The window the prompt stands over: the active visible top-level window,
// else the first visible one (the player's main window).
GtkWindow* PromptParent() {
    GtkWindow* parent = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (GTK_IS_DIALOG(window) || !gtk_widget_get_visible(GTK_WIDGET(window))) continue;
        if (!parent || gtk_window_is_active(window)) parent = window;
    }
    g_list_free(windows);
    return parent;
}

}  // namespace

bool ScriptPromptDialog::AskStopScripts() {
    GtkWindow* parent = PromptParent();
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                               GTK_BUTTONS_YES_NO, "%s", LONG_SCRIPT_TEXT);
    gtk_window_set_title(GTK_WINDOW(dialog), LONG_SCRIPT_CAPTION);
    promptOpen_ = true;
    int answer = gtk_dialog_run(GTK_DIALOG(dialog));
    promptOpen_ = false;
    gtk_widget_destroy(dialog);
    return answer == GTK_RESPONSE_YES;
}

}  // namespace qvz

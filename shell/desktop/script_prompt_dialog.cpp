// The long-script prompt as a GTK message dialog; yes stops the scripts.
#include "shell/desktop/script_prompt_dialog.h"

#include <gtk/gtk.h>

namespace qvz {

bool ScriptPromptDialog::AskStopScripts() {
    GApplication* application = g_application_get_default();
    GtkWindow* parent = application && GTK_IS_APPLICATION(application)
                            ? gtk_application_get_active_window(GTK_APPLICATION(application))
                            : nullptr;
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

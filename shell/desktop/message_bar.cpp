// The message bar: a GtkInfoBar with one label and a close button.
#include "shell/desktop/message_bar.h"

namespace qvz {

// Builds the info bar, then shows, hides and reads it. Until Create has run, Show and Hide do
// nothing and Text returns an empty string. The close button comes back through OnResponse to
// Hide, which leaves the old text in the label, so Text checks visibility first.
GtkWidget* MessageBar::Create() {
    bar_ = gtk_info_bar_new();
    gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar_), TRUE);
    label_ = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(label_), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label_), 0);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_))), label_);
    gtk_widget_show(label_);
    // Keeps a show_all on the window from revealing an empty bar. It also stops show_all from
    // reaching the label, which is therefore shown by itself above.
    gtk_widget_set_no_show_all(bar_, TRUE);
    g_signal_connect(bar_, "response", G_CALLBACK(OnResponse), this);
    return bar_;
}

void MessageBar::Show(const std::string& text, GtkMessageType type) {
    if (!bar_) return;
    gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), type);
    gtk_label_set_text(GTK_LABEL(label_), text.c_str());
    gtk_widget_show(bar_);
}

void MessageBar::Hide() {
    if (bar_) gtk_widget_hide(bar_);
}

std::string MessageBar::Text() const {
    if (!bar_ || !gtk_widget_get_visible(bar_)) return {};
    return gtk_label_get_text(GTK_LABEL(label_));
}

void MessageBar::OnResponse(GtkInfoBar*, gint response, gpointer self) {
    if (response == GTK_RESPONSE_CLOSE) static_cast<MessageBar*>(self)->Hide();
}

}  // namespace qvz

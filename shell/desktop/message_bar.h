// The bar above the stage that tells what became of a movie: an error (the
// file and the reason a load failed) or a warning (a movie that plays only
// part of itself). It stays until closed or until the next message.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace qvz {

class MessageBar {
public:
    // The bar's widget, hidden until a message comes.
    GtkWidget* Create();
    void ShowError(const std::string& text) { Show(text, GTK_MESSAGE_ERROR); }
    void ShowWarning(const std::string& text) { Show(text, GTK_MESSAGE_WARNING); }
    void Hide();
    // The message shown, "" when the bar is hidden.
    std::string Text() const;
    GtkWidget* Widget() const { return bar_; }

private:
    void Show(const std::string& text, GtkMessageType type);
    static void OnResponse(GtkInfoBar* bar, gint response, gpointer self);

    GtkWidget* bar_ = nullptr;
    GtkWidget* label_ = nullptr;
};

}  // namespace qvz

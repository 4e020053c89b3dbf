// GtkTextClipboard: the CLIPBOARD selection as plain text. Reading waits for
// the owner's answer (GTK runs the main loop meanwhile), as pasting must.
#include "shell/desktop/gtk_text_clipboard.h"

#include <gtk/gtk.h>

#include <string>

#include "shell/code_page.h"

namespace qvz {

namespace {

GtkClipboard* SystemClipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

}  // namespace

bool GtkTextClipboard::ReadText(OwnedText* text) {
    gchar* utf8 = gtk_clipboard_wait_for_text(SystemClipboard());
    if (!utf8) return false;
    std::string bytes = CodesToBytes(Utf8ToCodePage(utf8));
    g_free(utf8);
    return text->Assign(bytes.data(), bytes.size());
}

void GtkTextClipboard::WriteText(const char* bytes, size_t length) {
    std::string utf8 = CodePageToUtf8(std::string(bytes, length));
    gtk_clipboard_set_text(SystemClipboard(), utf8.c_str(), gint(utf8.size()));
}

bool GtkTextClipboard::HasText() { return gtk_clipboard_wait_is_text_available(SystemClipboard()); }

}  // namespace qvz

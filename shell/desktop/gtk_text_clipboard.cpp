// GtkTextClipboard: the CLIPBOARD selection as plain text, followed through
// its owner-change signal; every change asks for the text without waiting,
// and the answer replaces the copy (an answer for a clipboard that is gone
// finds its copy expired and is dropped).
#include "shell/desktop/gtk_text_clipboard.h"

#include <gtk/gtk.h>

#include <string>

#include "shell/code_page.h"

namespace qvz {

namespace {

using CopyLink = std::weak_ptr<GtkTextClipboard::Copy>;

void OnText(GtkClipboard*, const gchar* utf8, gpointer data) {
    auto* link = static_cast<CopyLink*>(data);
    if (std::shared_ptr<GtkTextClipboard::Copy> copy = link->lock()) {
        if (utf8) {
            std::string bytes = CodesToBytes(Utf8ToCodePage(utf8));
            copy->text.Assign(bytes.data(), bytes.size());
        } else {
            copy->text.Reset();
        }
    }
    delete link;
}

void AskForText(GtkClipboard* clipboard, const std::shared_ptr<GtkTextClipboard::Copy>& copy) {
    gtk_clipboard_request_text(clipboard, OnText, new CopyLink(copy));
}

void OnOwnerChange(GtkClipboard* clipboard, GdkEvent*, gpointer self) {
    AskForText(clipboard, *static_cast<std::shared_ptr<GtkTextClipboard::Copy>*>(self));
}

GtkClipboard* SystemClipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

}  // namespace

GtkTextClipboard::~GtkTextClipboard() {
    if (ownerChange_) g_signal_handler_disconnect(SystemClipboard(), ownerChange_);
}

GtkTextClipboard::Copy& GtkTextClipboard::Follow() {
    if (!ownerChange_ && gdk_display_get_default()) {
        ownerChange_ = g_signal_connect(SystemClipboard(), "owner-change", G_CALLBACK(OnOwnerChange), &copy_);
        AskForText(SystemClipboard(), copy_);
    }
    return *copy_;
}

bool GtkTextClipboard::ReadText(OwnedText* text) {
    Copy& copy = Follow();
    return copy.text && text->Assign(copy.text.CStr(), copy.text.Length());
}

void GtkTextClipboard::WriteText(const char* bytes, size_t length) {
    Copy& copy = Follow();
    if (!ownerChange_) return;
    std::string utf8 = CodePageToUtf8(std::string(bytes, length));
    copy.text.Assign(bytes, length);
    gtk_clipboard_set_text(SystemClipboard(), utf8.c_str(), gint(utf8.size()));
}

bool GtkTextClipboard::HasText() { return bool(Follow().text); }

}  // namespace qvz

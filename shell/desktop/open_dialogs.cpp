// Open, Open Address and Open Recent.
#include "shell/desktop/open_dialogs.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <utility>

#include "shell/file_types.h"

namespace qvz {

namespace {

// Gets movie names from the user through two modal dialogs and keeps the list of recent ones in
// GTK's shared recent manager. Both dialogs block in a nested main loop until answered, and return
// an empty string for anything but acceptance. AddRecentMovie stores a path as a URI with the
// movie type, and RecentMoviePaths turns the stored URIs back into paths, picking movies out of
// what other applications recorded too.
void AddMovieFilters(GtkFileChooser* chooser) {
    GtkFileFilter* movies = gtk_file_filter_new();
    gtk_file_filter_set_name(movies, "QVZ movies");
    gtk_file_filter_add_mime_type(movies, MOVIE_MIME_TYPE);
    gtk_file_filter_add_pattern(movies, "*.qvz");
    gtk_file_chooser_add_filter(chooser, movies);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(chooser, all);
}

// Runs on each edit of the address, so Open is usable only while the entry holds text.
void FollowEntry(GtkEditable* entry, gpointer ok) {
    gtk_widget_set_sensitive(GTK_WIDGET(ok), gtk_entry_get_text_length(GTK_ENTRY(entry)) > 0);
}

// How many recent movies Open Recent lists.
constexpr size_t RECENT_MOVIES_SHOWN = 10;

}  // namespace

std::string ChosenFileName(GtkFileChooser* chooser) {
    gchar* name = gtk_file_chooser_get_filename(chooser);
    // The chooser returns null when nothing is chosen or the choice has no local path, and a
    // std::string must not be built from null.
    std::string path = name ? name : "";
    g_free(name);
    return path;
}

std::string ChooseMovieFile(GtkWindow* parent) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        "Open Movie", parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    AddMovieFilters(GTK_FILE_CHOOSER(chooser));
    std::string path;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT)
        path = ChosenFileName(GTK_FILE_CHOOSER(chooser));
    g_object_unref(chooser);
    return path;
}

std::string AskMovieAddress(GtkWindow* parent) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons("Open Address", parent, GTK_DIALOG_MODAL,
                                                    "_Cancel", GTK_RESPONSE_CANCEL, nullptr);
    GtkWidget* ok = gtk_dialog_add_button(GTK_DIALOG(dialog), "_Open", GTK_RESPONSE_OK);
    // The entry starts empty and "changed" fires only on an edit, so the starting state is set by
    // hand.
    gtk_widget_set_sensitive(ok, FALSE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(row), 8);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new("Movie address:"), FALSE, FALSE, 0);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 48);
    // Enter in the entry triggers the dialog's default button, which is set to Open below.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_box_pack_start(GTK_BOX(row), entry, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), row, TRUE, TRUE,
                       0);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    g_signal_connect(entry, "changed", G_CALLBACK(FollowEntry), ok);
    gtk_widget_show_all(dialog);
    std::string address;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK)
        address = gtk_entry_get_text(GTK_ENTRY(entry));
    gtk_widget_destroy(dialog);
    return address;
}

void AddRecentMovie(const std::string& path) {
    // The conversion needs an absolute path; a relative one yields null and is not recorded.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return;
    // Zeroed so that the optional fields, such as the display name, are null rather than garbage.
    GtkRecentData data{};
    data.mime_type = const_cast<gchar*>(MOVIE_MIME_TYPE);
    data.app_name = const_cast<gchar*>(g_get_application_name());
    data.app_exec = const_cast<gchar*>("qvzplay %f");
    gtk_recent_manager_add_full(gtk_recent_manager_get_default(), uri, &data);
    g_free(uri);
}

std::vector<std::string> RecentMoviePaths() {
    GList* items = gtk_recent_manager_get_items(gtk_recent_manager_get_default());
    std::vector<std::pair<time_t, std::string>> found;
    for (GList* it = items; it; it = it->next) {
        auto* info = static_cast<GtkRecentInfo*>(it->data);
        const gchar* type = gtk_recent_info_get_mime_type(info);
        // Only local entries are converted, and path stays null when conversion fails. g_free
        // accepts null, so the loop needs no separate case.
        gchar* path = gtk_recent_info_is_local(info) ? g_filename_from_uri(gtk_recent_info_get_uri(info), nullptr, nullptr)
                                                     : nullptr;
        // The suffix also admits movies recorded under another type or none. The match is
        // case-sensitive.
        if (path && ((type && std::strcmp(type, MOVIE_MIME_TYPE) == 0) || g_str_has_suffix(path, ".qvz")))
            found.emplace_back(gtk_recent_info_get_modified(info), path);
        g_free(path);
    }
    g_list_free_full(items, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));
    // Newest first; entries with equal times keep the manager's order.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> paths;
    // The limit applies after sorting, so 14 movies found give the 10 most recently modified
    // entries.
    for (size_t i = 0; i < found.size() && i < RECENT_MOVIES_SHOWN; i++) paths.push_back(found[i].second);
    return paths;
}

}  // namespace qvz

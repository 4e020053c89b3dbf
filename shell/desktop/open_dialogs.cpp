// Open, Open Address and Open Recent.
#include "shell/desktop/open_dialogs.h"

#include <memory>

#include "shell/file_types.h"

namespace qvz {

namespace {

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

void FollowEntry(GtkEditable* entry, gpointer ok) {
    gtk_widget_set_sensitive(GTK_WIDGET(ok), gtk_entry_get_text_length(GTK_ENTRY(entry)) > 0);
}

using OpenCallback = std::function<void(const std::string&)>;

void OnRecentActivated(GtkRecentChooser* chooser, gpointer data) {
    gchar* uri = gtk_recent_chooser_get_current_uri(chooser);
    gchar* path = uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr;
    if (path) (*static_cast<OpenCallback*>(data))(path);
    g_free(path);
    g_free(uri);
}

void DeleteCallback(gpointer data, GClosure*) {
    delete static_cast<OpenCallback*>(data);
}

}  // namespace

std::string ChosenFileName(GtkFileChooser* chooser) {
    gchar* name = gtk_file_chooser_get_filename(chooser);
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
    gtk_widget_set_sensitive(ok, FALSE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(row), 8);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new("Movie address:"), FALSE, FALSE, 0);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 48);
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
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return;
    GtkRecentData data{};
    data.mime_type = const_cast<gchar*>(MOVIE_MIME_TYPE);
    data.app_name = const_cast<gchar*>(g_get_application_name());
    data.app_exec = const_cast<gchar*>("qvzplay %f");
    gtk_recent_manager_add_full(gtk_recent_manager_get_default(), uri, &data);
    g_free(uri);
}

GtkWidget* RecentMoviesMenu(std::function<void(const std::string&)> open) {
    GtkWidget* menu = gtk_recent_chooser_menu_new_for_manager(gtk_recent_manager_get_default());
    GtkRecentFilter* filter = gtk_recent_filter_new();
    gtk_recent_filter_add_mime_type(filter, MOVIE_MIME_TYPE);
    gtk_recent_filter_add_pattern(filter, "*.qvz");
    gtk_recent_chooser_set_filter(GTK_RECENT_CHOOSER(menu), filter);
    gtk_recent_chooser_set_sort_type(GTK_RECENT_CHOOSER(menu), GTK_RECENT_SORT_MRU);
    gtk_recent_chooser_set_local_only(GTK_RECENT_CHOOSER(menu), TRUE);
    gtk_recent_chooser_set_limit(GTK_RECENT_CHOOSER(menu), 10);
    g_signal_connect_data(menu, "item-activated", G_CALLBACK(OnRecentActivated),
                          new OpenCallback(std::move(open)), DeleteCallback, GConnectFlags(0));
    return menu;
}

}  // namespace qvz

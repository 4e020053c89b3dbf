// Making the player the default through the file type texts and GIO.
#include "shell/desktop/default_player.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "shell/file_types.h"

namespace qvz {

namespace {

// Rebuilds the MIME database of a data folder so that a new package takes
// effect. The tool runs from an argument vector without a shell; without it
// the type still works by the entry's MimeType line once the desktop scans.
void UpdateMimeDatabase(const std::string& dataHome) {
    std::string folder = dataHome + "/mime";
    gchar* argv[] = {const_cast<gchar*>("update-mime-database"), const_cast<gchar*>(folder.c_str()),
                     nullptr};
    GSpawnFlags flags =
        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    g_spawn_sync(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr);
}

}  // namespace

std::string MakeDefaultPlayer(const std::string& programPath) {
    std::string dataHome = UserDataHome();
    if (dataHome.empty()) return "Neither $XDG_DATA_HOME nor $HOME names a folder.";
    if (programPath.empty()) return "The player cannot tell where its own program is.";
    bool packageWritten = false;
    if (!WriteFileAssociations(dataHome, programPath, &packageWritten))
        return "The desktop entry " + dataHome + "/applications/" + DESKTOP_ENTRY_NAME +
               " is your own or cannot be written; it was left as it is.";
    if (packageWritten) UpdateMimeDatabase(dataHome);
    GDesktopAppInfo* entry = g_desktop_app_info_new(DESKTOP_ENTRY_NAME);
    if (!entry) return "The desktop entry was written but cannot be read back.";
    GError* error = nullptr;
    std::string result;
    if (!g_app_info_set_as_default_for_type(G_APP_INFO(entry), MOVIE_MIME_TYPE, &error))
        result = std::string("The default could not be recorded: ") +
                 (error ? error->message : "unknown reason");
    if (error) g_error_free(error);
    g_object_unref(entry);
    return result;
}

}  // namespace qvz

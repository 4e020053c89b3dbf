// The player in a window: the movie the command line names, or the movie
// appended to this program (a projector), or nothing until the user opens
// one.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/desktop/desktop_window.h"
#include "shell/desktop/player_window_host.h"
#include "shell/file_types.h"
#include "shell/desktop/desktop_app.h"
#include "shell/projector.h"

namespace qvz {

namespace {

// Rebuilds the MIME database of the user's data folder so that the new
// package takes effect; quietly nothing when the tool is not installed.
// The tool runs from an argument vector without a shell, and GLib reaps it.
void UpdateMimeDatabase(const std::string& dataHome) {
    std::string folder = dataHome + "/mime";
    gchar* argv[] = {const_cast<gchar*>("update-mime-database"), const_cast<gchar*>(folder.c_str()), nullptr};
    GSpawnFlags flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, &error) && error)
        g_error_free(error);
}

int RunWindow(const PlayerOptions& options) {
    std::string program = OwnProgramPath();
    PlayerWindowHost host;
    int self = program.empty() ? -1 : open(program.c_str(), O_RDONLY | O_CLOEXEC);
    ProjectorPayload payload;
    if (self >= 0) payload = FindProjectorPayload(self);

    DesktopWindow window(host, payload.found);
    if (!window.Create()) return 1;
    window.OnDestroyed([] { gtk_main_quit(); });
    if (!options.movie.empty()) host.OpenMovie(options.movie);
    else if (payload.found) host.LoadPayload(self, payload, program);
    if (self >= 0) close(self);
    window.FitWindowToMovie();
    window.Show();
    // Registering the movie type is what a desktop install expects; a
    // projector is a single movie and leaves the desktop alone.
    if (!payload.found) {
        std::string dataHome = UserDataHome();
        bool packageWritten = false;
        WriteFileAssociations(dataHome, program, &packageWritten);
        if (packageWritten) UpdateMimeDatabase(dataHome);
    }
    gtk_main();
    return 0;
}

}  // namespace

int RunDesktopPlayer(const PlayerOptions& options) {
    int argc = 0;
    if (!gtk_init_check(&argc, nullptr)) {
        std::fputs("qvzplay: cannot open the display\n", stderr);
        return 1;
    }
    return RunWindow(options);
}

}  // namespace qvz

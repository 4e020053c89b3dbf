// The player in a window: the movie the command line names, or the movie
// appended to this program (a projector), or nothing until the user opens
// one. The player is a GtkApplication: a second start hands its movie to
// the running player's window and ends, unless the user's setting asks
// for a window of its own, which then runs as a player of its own.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "shell/desktop/desktop_window.h"
#include "shell/desktop/player_window_host.h"
#include "shell/desktop/quit_signals.h"
#include "shell/file_types.h"
#include "shell/desktop/desktop_app.h"
#include "shell/player_settings.h"
#include "shell/projector.h"

namespace qvz {

namespace {

// The application's id on the session bus: one player runs per user, and a
// second `qvzplay MOVIE` hands its movie to it.
constexpr const char* APPLICATION_ID = "org.qvzplayer.Player";

// The registered application: the first instance of the id, or one of its
// own (a projector, a start that wants a new window, no session bus).
GtkApplication* RegisterApplication(bool unique) {
    if (unique) {
        GtkApplication* app = gtk_application_new(APPLICATION_ID, G_APPLICATION_HANDLES_OPEN);
        if (g_application_register(G_APPLICATION(app), nullptr, nullptr)) return app;
        g_object_unref(app);
    }
    GtkApplication* app =
        gtk_application_new(APPLICATION_ID, GApplicationFlags(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_NON_UNIQUE));
    if (g_application_register(G_APPLICATION(app), nullptr, nullptr)) return app;
    g_object_unref(app);
    return nullptr;
}

// A running player was found: the movie goes to it, which shows itself.
// GApplication's own run forwards the file and waits for the bus to take it.
int HandToRunningPlayer(GApplication* app, const PlayerOptions& options) {
    std::string name = "qvzplay";
    // A movie named like an option is passed as a path.
    std::string movie = !options.movie.empty() && options.movie[0] == '-' ? "./" + options.movie : options.movie;
    char* argv[] = {name.data(), movie.data(), nullptr};
    return g_application_run(app, movie.empty() ? 1 : 2, argv);
}

// Movies that a later `qvzplay MOVIE` or the file manager hands over.
void OnOpen(GApplication*, GFile** files, gint count, gchar*, gpointer data) {
    auto* window = static_cast<DesktopWindow*>(data);
    if (count < 1 || !window->Window()) return;
    gchar* path = g_file_get_path(files[0]);
    gchar* uri = path ? nullptr : g_file_get_uri(files[0]);
    window->OpenMovie(path ? path : uri);
    g_free(path);
    g_free(uri);
    gtk_window_present(GTK_WINDOW(window->Window()));
}

void OnActivate(GApplication*, gpointer data) {
    auto* window = static_cast<DesktopWindow*>(data);
    if (window->Window()) gtk_window_present(GTK_WINDOW(window->Window()));
}

int RunWindow(GtkApplication* app, const PlayerOptions& options, ProjectorPayload payload, int self,
              const std::string& program, SettingsStore& settings) {
    PlayerWindowHost host;
    if (options.renderThreads > 0) host.GetPlayer().display.renderBands.SetThreads(options.renderThreads);
    DesktopWindow window(host, payload.found);
    if (!window.Create()) return 1;
    window.UseSettings(&settings);
    window.SetApplication(app);
    g_signal_connect(app, "open", G_CALLBACK(OnOpen), &window);
    g_signal_connect(app, "activate", G_CALLBACK(OnActivate), &window);
    QuitSignals signals([&window] { window.CloseWindow(); });
    // The movie of the command line failing is the run failing, as headless,
    // once the user has seen the message and closed the window.
    std::string failure;
    if (!options.movie.empty()) {
        OpenResult result = window.OpenMovie(options.movie);
        if (!result.opened) failure = result.message;
    } else if (payload.found) {
        host.LoadPayload(self, payload, program);
    }
    if (!failure.empty()) std::fprintf(stderr, "qvzplay: %s\n", failure.c_str());
    window.FitWindowToMovie();
    window.Show();
    // Runs until the window is gone; the arguments are this program's own.
    g_application_run(G_APPLICATION(app), 0, nullptr);
    g_signal_handlers_disconnect_by_data(app, &window);
    if (!failure.empty()) return 1;
    return signals.Received() ? SignalExitStatus(signals.Received()) : 0;
}

}  // namespace

int RunDesktopPlayer(const PlayerOptions& options) {
    int argc = 0;
    if (!gtk_init_check(&argc, nullptr)) {
        std::fputs("qvzplay: cannot open the display\n", stderr);
        return 1;
    }
    std::string program = OwnProgramPath();
    int self = program.empty() ? -1 : open(program.c_str(), O_RDONLY | O_CLOEXEC);
    ProjectorPayload payload;
    if (self >= 0) payload = FindProjectorPayload(self);
    // A projector is a program of its own, never the player's instance, and
    // so is every player when the user wants a new window for each start.
    KeyFileSettings settings(SettingsFilePath());
    GtkApplication* app = RegisterApplication(!payload.found && !settings.Load().openInNewWindow);
    int status = 1;
    if (!app) std::fputs("qvzplay: cannot start the application\n", stderr);
    else if (g_application_get_is_remote(G_APPLICATION(app))) status = HandToRunningPlayer(G_APPLICATION(app), options);
    else status = RunWindow(app, options, payload, self, program, settings);
    if (app) g_object_unref(app);
    if (self >= 0) close(self);
    return status;
}

}  // namespace qvz

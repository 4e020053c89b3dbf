// The player in a window: the movie the command line names, or the movie
// appended to this program (a projector), or nothing until the user opens
// one.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "shell/desktop/desktop_window.h"
#include "shell/desktop/player_window_host.h"
#include "shell/desktop/quit_signals.h"
#include "shell/file_types.h"
#include "shell/desktop/desktop_app.h"
#include "shell/projector.h"

namespace qvz {

namespace {

int RunWindow(const PlayerOptions& options) {
    std::string program = OwnProgramPath();
    PlayerWindowHost host;
    int self = program.empty() ? -1 : open(program.c_str(), O_RDONLY | O_CLOEXEC);
    ProjectorPayload payload;
    if (self >= 0) payload = FindProjectorPayload(self);

    DesktopWindow window(host, payload.found);
    if (!window.Create()) return 1;
    window.OnDestroyed([] { gtk_main_quit(); });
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
    if (self >= 0) close(self);
    if (!failure.empty()) std::fprintf(stderr, "qvzplay: %s\n", failure.c_str());
    window.FitWindowToMovie();
    window.Show();
    gtk_main();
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
    return RunWindow(options);
}

}  // namespace qvz

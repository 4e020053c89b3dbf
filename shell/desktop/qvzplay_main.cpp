// The player program: parses the command line, then plays in a window the
// movie it names, or the movie appended to this program (a projector), or
// nothing until the user opens one.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/desktop/desktop_window.h"
#include "shell/desktop/loading_host.h"
#include "shell/file_types.h"
#include "shell/headless_options.h"
#include "shell/projector.h"

namespace {

int RunWindow(const qvz::PlayerOptions& options) {
    std::string program = qvz::OwnProgramPath();
    qvz::LoadingHost host;
    int self = program.empty() ? -1 : open(program.c_str(), O_RDONLY | O_CLOEXEC);
    qvz::ProjectorPayload payload;
    if (self >= 0) payload = qvz::FindProjectorPayload(self);

    qvz::DesktopWindow window(host, payload.found);
    if (!window.Create()) return 1;
    window.OnDestroyed([] { gtk_main_quit(); });
    if (!options.movie.empty()) host.OpenMovie(options.movie);
    else if (payload.found) host.LoadPayload(self, payload, program);
    if (self >= 0) close(self);
    window.FitWindowToMovie();
    window.Show();
    // Registering the movie type is what a desktop install expects; a
    // projector is a single movie and leaves the desktop alone.
    if (!payload.found) qvz::WriteFileAssociations(qvz::UserDataHome(), program);
    gtk_main();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            std::fputs(qvz::PLAYER_USAGE, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::printf("qvzplay %s\n", qvz::PLAYER_VERSION);
            return 0;
        }
    }
    qvz::PlayerOptions options;
    std::string error;
    if (!qvz::ParsePlayerOptions(arguments, options, error)) {
        std::fprintf(stderr, "qvzplay: %s\n%s", error.c_str(), qvz::PLAYER_USAGE);
        return 2;
    }
    if (options.headless) {
        std::fputs("qvzplay: headless playback needs the player engine, not yet part of this build\n", stderr);
        return 1;
    }
    if (!gtk_init_check(&argc, &argv)) {
        std::fputs("qvzplay: cannot open the display\n", stderr);
        return 1;
    }
    return RunWindow(options);
}

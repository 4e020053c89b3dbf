// qvzplay: plays a movie in a window; with --headless renders it to files instead.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "shell/desktop/desktop_app.h"
#include "shell/file_types.h"
#include "shell/headless_options.h"
#include "shell/headless_player.h"
#include "shell/projector.h"

namespace {

// This program's own file when it carries a movie, else "".
std::string ProjectorPath() {
    std::string program = qvz::OwnProgramPath();
    // An empty program path and a failed open both leave fd at -1, so either one counts as
    // carrying no movie and is not reported as an error.
    int fd = program.empty() ? -1 : open(program.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    bool found = qvz::FindProjectorPayload(fd).found;
    // Only the found flag is kept, so the descriptor can be closed here; callers get the path and
    // must open the file again.
    close(fd);
    return found ? program : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    qvz::PlayerOptions options;
    // Filled in before parsing, so ParsePlayerOptions receives options with the projector path
    // already set.
    options.projectorPath = ProjectorPath();
    std::string error;
    if (!qvz::ParsePlayerOptions(arguments, options, error)) {
        std::fprintf(stderr, "qvzplay: %s\n%sTry 'qvzplay --help' for more information.\n", error.c_str(),
                     qvz::PLAYER_USAGE);
        return 2;
    }
    // Help is tested before version, so it wins if both flags are set, and neither starts a
    // player.
    if (options.showHelp) {
        std::fputs(qvz::PlayerHelp().c_str(), stdout);
        return 0;
    }
    if (options.showVersion) {
        std::printf("qvzplay %s\n", qvz::PROJECT_VERSION);
        return 0;
    }
    if (!options.headless) return qvz::RunDesktopPlayer(options);
    return qvz::RunHeadless(options, stderr);
}

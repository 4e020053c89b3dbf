// qvzplay: plays a movie in a window; with --headless renders it to files instead.
#include <cstdio>
#include <string>
#include <vector>

#include "shell/desktop/desktop_app.h"
#include "shell/file_types.h"
#include "shell/headless_options.h"
#include "shell/headless_player.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const std::string& argument : arguments) {
        if (argument == "--help") {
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
    if (!options.headless) return qvz::RunDesktopPlayer(options);
    return qvz::RunHeadless(options, stderr);
}

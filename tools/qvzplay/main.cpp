// qvzplay: plays a movie; with --headless renders it to files instead.
#include <cstdio>
#include <string>
#include <vector>

#include "shell/headless_options.h"
#include "shell/headless_player.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    qvz::PlayerOptions options;
    std::string error;
    if (!qvz::ParsePlayerOptions(arguments, options, error)) {
        std::fprintf(stderr, "qvzplay: %s\n%s", error.c_str(), qvz::PLAYER_USAGE);
        return 2;
    }
    if (!options.headless) {
        std::fprintf(stderr, "qvzplay: this build plays movies with --headless only\n%s",
                     qvz::PLAYER_USAGE);
        return 2;
    }
    return qvz::RunHeadless(options, stderr);
}

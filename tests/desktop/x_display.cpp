// The tests' X server: Xvfb started through posix_spawn, its display
// number read from the descriptor it is given.
#include "desktop/x_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace qvz {

namespace {

pid_t xServer = -1;

}  // namespace

bool EnsureDisplay() {
    static bool ready = [] {
        // Recent files and the like go to a folder of the tests, never the user's.
        static char dataHome[] = "/tmp/qvz-desktop-data-XXXXXX";
        if (mkdtemp(dataHome)) setenv("XDG_DATA_HOME", dataHome, 1);
        const char* display = std::getenv("DISPLAY");
        if (display && *display && gtk_init_check(nullptr, nullptr)) return true;
        int fds[2];
        if (pipe(fds) != 0) return false;
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen",    "0",
                              "1024x768x24", "-nolisten",  "tcp",      "-terminate", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // The server must not hold the test's output open, and it ends with
        // its last client even if the test dies.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int failed =
            posix_spawnp(&xServer, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (failed != 0) {
            close(fds[0]);
            xServer = -1;
            return false;
        }
        // The server writes its display number and then a newline.
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return ready;
}

namespace {

class XServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        if (xServer > 0) {
            kill(xServer, SIGTERM);
            waitpid(xServer, nullptr, 0);
        }
    }
};
const auto* environment = ::testing::AddGlobalTestEnvironment(new XServerEnvironment);

}  // namespace
}  // namespace qvz

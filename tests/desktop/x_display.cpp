// The tests' X server: Xvfb started through posix_spawn, its display
// number read from the descriptor it is given, with openbox managing its
// windows.
#include "desktop/x_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qvz {

namespace {

pid_t xServer = -1;
pid_t windowManager = -1;
// The folders that stand in for the user's, removed when the tests end.
std::vector<std::string> homeFolders;

// A fresh folder for the XDG variable `name`.
void UseFreshFolder(const char* name, const char* tag) {
    std::string pattern = std::string("/tmp/qvz-desktop-") + tag + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    setenv(name, pattern.c_str(), 1);
    homeFolders.push_back(pattern);
}

// Whether a window manager has announced itself: the root window's
// supporting-manager property names a window that names itself back.
bool ManagerAnnounced(Display* display) {
    auto named = [&](Window window, Window& found) {
        std::string value = WindowProperty(display, window, "_NET_SUPPORTING_WM_CHECK", "WINDOW");
        if (value.size() != sizeof(unsigned long)) return false;
        unsigned long id = 0;
        std::memcpy(&id, value.data(), sizeof id);
        found = Window(id);
        return true;
    };
    Window child = 0, self = 0;
    return named(DefaultRootWindow(display), child) && named(child, self) && self == child;
}

// Starts openbox on $DISPLAY and waits until it has announced itself; the
// tests go on without one when it cannot start.
void StartWindowManager() {
    const char* argv[] = {"openbox", "--sm-disable", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&windowManager, "openbox", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
        windowManager = -1;
    posix_spawn_file_actions_destroy(&actions);
    Display* display = windowManager > 0 ? XOpenDisplay(nullptr) : nullptr;
    if (!display) return;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ManagerAnnounced(display) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    XCloseDisplay(display);
}

}  // namespace

bool EnsureDisplay() {
    static bool ready = [] {
        // Recent files, settings and the like go to folders of the tests,
        // never the user's.
        UseFreshFolder("XDG_DATA_HOME", "data");
        UseFreshFolder("XDG_CONFIG_HOME", "config");
        const char* display = std::getenv("DISPLAY");
        if (display && *display && gtk_init_check(nullptr, nullptr)) return true;
        int fds[2];
        if (pipe(fds) != 0) return false;
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen",    "0",
                              "1280x1024x24", "-nolisten",  "tcp",      "-terminate", nullptr};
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
        StartWindowManager();
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return ready;
}

std::string WindowProperty(Display* display, unsigned long window, const char* name, const char* type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* value = nullptr;
    std::string bytes;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 16, False,
                           XInternAtom(display, type, False), &actualType, &format, &items, &after,
                           &value) == Success &&
        value && format != 0) {
        size_t itemBytes = format == 32 ? sizeof(unsigned long) : size_t(format / 8);
        bytes.assign(reinterpret_cast<const char*>(value), items * itemBytes);
    }
    if (value) XFree(value);
    return bytes;
}

bool HasWindowManager() {
    static const bool announced = [] {
        Display* display = EnsureDisplay() ? XOpenDisplay(nullptr) : nullptr;
        if (!display) return false;
        bool found = ManagerAnnounced(display);
        XCloseDisplay(display);
        return found;
    }();
    return announced;
}

namespace {

class XServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        if (windowManager > 0) {
            kill(windowManager, SIGTERM);
            waitpid(windowManager, nullptr, 0);
        }
        if (xServer > 0) {
            kill(xServer, SIGTERM);
            waitpid(xServer, nullptr, 0);
        }
        for (const std::string& folder : homeFolders) std::filesystem::remove_all(folder);
    }
};
const auto* environment = ::testing::AddGlobalTestEnvironment(new XServerEnvironment);

}  // namespace
}  // namespace qvz

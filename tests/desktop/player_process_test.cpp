// The player program in a window as a user runs it: a movie on the command
// line that cannot be played, the quit signals with and without sound, and
// a second start handing its movie to the running player, or running a
// window of its own when the user's setting says so.
#include <gtest/gtest.h>

// Xlib defines None, which gtest uses as a name: it comes after.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/x_display.h"
#include "run_program.h"
#include "temp_folder.h"

extern char** environ;

namespace qvz {
namespace {

using Clock = std::chrono::steady_clock;

// GTK_LEAK_SUPPRESSIONS as a file, written once for the run.
const std::string& SuppressionFile() {
    static const std::string path = [] {
        std::string file = "/tmp/qvz-desktop-lsan-" + std::to_string(getpid()) + ".supp";
        FILE* out = std::fopen(file.c_str(), "w");
        if (out) {
            std::fputs(GTK_LEAK_SUPPRESSIONS, out);
            std::fclose(out);
        }
        return file;
    }();
    return path;
}

// qvzplay on the tests' display, its standard error read through a pipe.
class PlayerProcess {
public:
    // `audioDriver` chooses SDL's driver: "dummy" plays sound into nothing,
    // an unknown name leaves the player without sound. The player's
    // settings are read from `configHome`, else from the tests' own folder
    // (EnsureDisplay's).
    PlayerProcess(const std::vector<std::string>& arguments, const std::string& audioDriver,
                  const std::string& sessionBus = "", const std::string& configHome = "") {
        std::vector<std::string> words = {QVZPLAY_PROGRAM};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        // Without a session bus of the test's own, each player is alone.
        // A sanitizer build of the player leaves GTK's caches to the leak
        // checker's suppressions, as the tests do.
        std::vector<std::string> variables = {
            "SDL_AUDIODRIVER=" + audioDriver, "DBUS_SESSION_BUS_ADDRESS=" + sessionBus,
            "LSAN_OPTIONS=print_suppressions=0:suppressions=" + SuppressionFile()};
        if (!configHome.empty()) variables.push_back("XDG_CONFIG_HOME=" + configHome);
        auto replaced = [&](const std::string& variable) {
            for (size_t i = 0; i < variables.size(); i++) {
                std::string name = variables[i].substr(0, variables[i].find('=') + 1);
                if (variable.rfind(name, 0) == 0) return true;
            }
            return false;
        };
        for (char** v = environ; *v; v++)
            if (!replaced(*v)) variables.push_back(*v);
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        if (posix_spawn(&pid_, QVZPLAY_PROGRAM, &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        errors_ = fds[0];
        fcntl(errors_, F_SETFL, O_NONBLOCK);
    }
    ~PlayerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (errors_ >= 0) close(errors_);
    }
    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // Standard error so far.
    const std::string& Errors() {
        char buffer[512];
        ssize_t n;
        while ((n = read(errors_, buffer, sizeof buffer)) > 0) errorText_.append(buffer, size_t(n));
        return errorText_;
    }
    // The wait status once it has ended within `milliseconds`, else -1.
    int WaitFor(int milliseconds) {
        auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
        while (Clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                Errors();
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int errors_ = -1;
    std::string errorText_;
};

// Whether a wait status is the clean end of a player that got `signal`:
// exit 0, the shell's 128 + signal, or death by the signal itself.
bool EndedCleanlyOn(int status, int signal) {
    if (status < 0) return false;
    if (WIFSIGNALED(status)) return WTERMSIG(status) == signal;
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 128 + signal);
}

TEST(PlayerProcess, QuitSignalsEndThePlayerWithinASecond) {
    if (!EnsureDisplay()) GTEST_SKIP() << "no X server (install xvfb)";
    struct Case {
        const char* name;
        const char* movie;
        const char* audioDriver;
        int signal;
    };
    const Case cases[] = {
        {"sound playing, Ctrl+C", "examples/sound/sound_example.qvz", "dummy", SIGINT},
        {"sound playing, kill", "examples/demo.qvz", "dummy", SIGTERM},
        {"sound playing, hang-up", "examples/demo.qvz", "dummy", SIGHUP},
        {"no sound device, kill", "examples/demo.qvz", "no-such-driver", SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerProcess player({c.movie}, c.audioDriver);
        ASSERT_TRUE(player.Started());
        // Long enough for the window to show and the sound to start.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_EQ(player.WaitFor(0), -1) << player.Errors();
        kill(player.Pid(), c.signal);
        int status = player.WaitFor(1000);
        EXPECT_TRUE(EndedCleanlyOn(status, c.signal)) << "wait status " << status << "\n"
                                                      << player.Errors();
    }
}

// A movie of the command line that cannot be played: the headless line on
// standard error at once, and status 1 when the window closes.
TEST(PlayerProcess, AFailingCommandLineMovieExitsOne) {
    if (!EnsureDisplay()) GTEST_SKIP() << "no X server (install xvfb)";
    PlayerProcess player({"/nonexistent/movie.qvz"}, "no-such-driver");
    ASSERT_TRUE(player.Started());
    auto end = Clock::now() + std::chrono::seconds(10);
    while (player.Errors().find('\n') == std::string::npos && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(player.Errors(),
              "qvzplay: cannot read /nonexistent/movie.qvz: No such file or directory\n");
    ASSERT_EQ(player.WaitFor(200), -1) << "the window stays until it is closed";
    kill(player.Pid(), SIGTERM);
    int status = player.WaitFor(1000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// A session bus of the test's own, ended with it; empty without dbus-daemon.
class SessionBus {
public:
    SessionBus() {
        // The forked daemon keeps the pipe open: only its two lines are read.
        test::ProgramRun run =
            test::RunProgram({"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"}, 2);
        size_t end = run.output.find('\n');
        if (run.status != 0 || end == std::string::npos) return;
        address_ = run.output.substr(0, end);
        pid_ = pid_t(atoi(run.output.c_str() + end + 1));
    }
    ~SessionBus() {
        if (pid_ > 0) kill(pid_, SIGTERM);
    }
    const std::string& Address() const { return address_; }

private:
    std::string address_;
    pid_t pid_ = -1;
};

// The titles of the windows on the tests' display, the managed ones inside
// their window manager's frames included.
void CollectTitles(Display* display, Window window, int depth, std::vector<std::string>& titles) {
    std::string title = WindowProperty(display, window, "_NET_WM_NAME", "UTF8_STRING");
    if (!title.empty()) titles.push_back(title);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (depth > 0 && XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; i++) CollectTitles(display, children[i], depth - 1, titles);
        XFree(children);
    }
}

std::vector<std::string> WindowTitles() {
    std::vector<std::string> titles;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return titles;
    // A client window sits at most two levels below its frame.
    CollectTitles(display, DefaultRootWindow(display), 3, titles);
    XCloseDisplay(display);
    return titles;
}

// Waits up to ten seconds for `done`.
template <typename Condition>
bool Until(Condition done) {
    auto end = Clock::now() + std::chrono::seconds(10);
    while (!done() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
}

bool HasTitle(const std::string& title) {
    for (const std::string& shown : WindowTitles())
        if (shown == title) return true;
    return false;
}

// With a session bus, the player is one application: a second `qvzplay
// MOVIE` hands the movie to the running window and ends at once.
TEST(PlayerProcess, ASecondStartOpensInTheRunningPlayer) {
    if (!EnsureDisplay()) GTEST_SKIP() << "no X server (install xvfb)";
    SessionBus bus;
    if (bus.Address().empty()) GTEST_SKIP() << "no dbus-daemon";
    PlayerProcess first({"examples/demo.qvz"}, "no-such-driver", bus.Address());
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(Until([] { return HasTitle("demo.qvz \u2014 QVZ Player"); })) << first.Errors();
    std::string other = "/tmp/qvz-second-start-" + std::to_string(getpid()) + ".qvz";
    std::filesystem::copy_file("examples/demo.qvz", other,
                               std::filesystem::copy_options::overwrite_existing);
    PlayerProcess second({other}, "no-such-driver", bus.Address());
    int status = second.WaitFor(5000);
    ASSERT_TRUE(WIFEXITED(status)) << status << second.Errors();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string title = std::filesystem::path(other).filename().string() + " \u2014 QVZ Player";
    EXPECT_TRUE(Until([&] { return HasTitle(title); }))
        << "the running window shows the second movie";
    std::filesystem::remove(other);
    PlayerProcess third({"/nonexistent/movie.qvz"}, "no-such-driver", bus.Address());
    EXPECT_EQ(third.WaitFor(5000), 0) << "the running player reports the movie";
    EXPECT_EQ(first.WaitFor(0), -1) << "the first player goes on";
    kill(first.Pid(), SIGTERM);
    EXPECT_TRUE(EndedCleanlyOn(first.WaitFor(1000), SIGTERM));
    EXPECT_EQ(first.Errors(), "")
        << "a handed-over failure is shown in the window, not the first one's stderr";
}

// With the user's setting on, every start is a player of its own: the
// second `qvzplay MOVIE` shows its movie in a window of its own and runs
// until it is ended, and the first window keeps its movie.
TEST(PlayerProcess, WithTheSettingOnASecondStartRunsItsOwnWindow) {
    if (!EnsureDisplay()) GTEST_SKIP() << "no X server (install xvfb)";
    SessionBus bus;
    if (bus.Address().empty()) GTEST_SKIP() << "no dbus-daemon";
    test::TempFolder config{"new-window-config"};
    std::filesystem::create_directories(config.Path() + "/qvzplay");
    std::ofstream(config.Path() + "/qvzplay/settings.ini") << "[Player]\nOpenInNewWindow=true\n";
    PlayerProcess first({"examples/demo.qvz"}, "no-such-driver", bus.Address(), config.Path());
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(Until([] { return HasTitle("demo.qvz \u2014 QVZ Player"); })) << first.Errors();
    std::string other = config.Path() + "/second.qvz";
    std::filesystem::copy_file("examples/demo.qvz", other);
    PlayerProcess second({other}, "no-such-driver", bus.Address(), config.Path());
    ASSERT_TRUE(second.Started());
    EXPECT_TRUE(Until([] { return HasTitle("second.qvz \u2014 QVZ Player"); })) << second.Errors();
    EXPECT_TRUE(HasTitle("demo.qvz \u2014 QVZ Player")) << "the first window keeps its movie";
    EXPECT_EQ(second.WaitFor(0), -1) << "the second start runs on";
    kill(second.Pid(), SIGTERM);
    EXPECT_TRUE(EndedCleanlyOn(second.WaitFor(1000), SIGTERM)) << second.Errors();
    EXPECT_EQ(first.WaitFor(0), -1) << "the first player goes on";
    kill(first.Pid(), SIGTERM);
    EXPECT_TRUE(EndedCleanlyOn(first.WaitFor(1000), SIGTERM)) << first.Errors();
}

}  // namespace
}  // namespace qvz

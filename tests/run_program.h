// Runs a program of the test machine (ffprobe, curl, dbus-daemon, ...) from
// an argument vector, found on PATH and never through a shell, so paths and
// addresses pass through as they are. Used by tests and benchmarks.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

extern char** environ;

namespace qvz::test {

struct ProgramRun {
    int status = -1;     // the exit status, or -1 when it did not start or end normally
    std::string output;  // what it wrote on standard output
};

// Runs `argv` with standard error discarded. With `lineLimit` > 0 the output
// is read only up to that many lines (for a program that forks a daemon
// keeping the pipe open), and the status is that of the program itself.
inline ProgramRun RunProgram(const std::vector<std::string>& argv, int lineLimit = 0) {
    ProgramRun run;
    int fds[2];
    if (argv.empty() || pipe2(fds, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = -1;
    int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
            run.output.append(buffer, size_t(n));
            if (lineLimit > 0 && std::count(run.output.begin(), run.output.end(), '\n') >= lineLimit) break;
        }
    }
    close(fds[0]);
    int status = 0;
    if (spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

}  // namespace qvz::test

// The three programs' command lines as a user types them: help, version,
// the forms of a value, usage errors (exit 2) and unreadable files (exit 1,
// naming the file and the reason).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

// POSIX leaves the declaration of this variable to the program. It is handed to posix_spawn so
// that the child gets the test's own environment.
extern char** environ;

namespace {

// `status` is the raw value from waitpid, to be read with the W macros. The initial -1 does not
// count as a normal exit, so a program that never started fails the WIFEXITED check.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// Reads until the end of the data or an error, and closes `fd`, which the caller must not use
// afterwards.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    close(fd);
    return text;
}

// Runs `program` with `arguments`; standard error goes to a file so that a
// long help on standard output cannot block the program.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of `words`, so `words` must be complete before this loop: a
    // later insertion could move the strings. posix_spawn needs the null pointer after the last
    // argument.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // mkstemp writes the final name over the X's, so this has to be a writable array.
    char errPath[] = "/tmp/qvz-programs-test-XXXXXX";
    int errFd = mkstemp(errPath);
    int outPipe[2];
    ProgramRun run;
    if (errFd < 0 || pipe(outPipe) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    // The child needs only the writing end, which has by now become its standard output.
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    pid_t pid = -1;
    // `program` is used as a path and is not searched for in PATH.
    bool started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the writing end must be closed before reading. While it is open the
    // pipe never reports its end, and ReadAll would wait forever.
    close(outPipe[1]);
    // The output is read to its end before waitpid, because a program that has filled the pipe
    // cannot exit until somebody reads it.
    run.out = ReadAll(outPipe[0]);
    if (started) waitpid(pid, &run.status, 0);
    // The child wrote through a duplicate of this descriptor and moved the shared file position to
    // the end of its text, hence the rewind.
    lseek(errFd, 0, SEEK_SET);
    run.err = ReadAll(errFd);
    unlink(errPath);
    return run;
}

struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    int exitStatus;
    const char* out;  // regular expressions searched for
    const char* err;
};

TEST(Programs, CommandLines) {
    const std::string play = QVZPLAY_PROGRAM, dump = QVZDUMP_PROGRAM, compile = QVZC_PROGRAM;
    // The process id keeps test runs that go on at the same time out of each other's folder.
    std::string work = "/tmp/qvz-programs-test-" + std::to_string(getpid());
    std::filesystem::create_directories(work);
    std::string movie = work + "/demo.qvz";
    // The example files are named relative to the current folder, so the test must run from the
    // folder that holds examples/. The pattern "^$" demands that a stream stays empty, and [\s\S]*
    // is used where a match spans lines, since a dot does not match a line break. The folder
    // `work` also serves as the folder that qvzdump is asked to read.
    const Case cases[] = {
        {"qvzplay help",
         play,
         {"--help"},
         0,
         "--headless[\\s\\S]*--script-limit[\\s\\S]*EVENTS FILE",
         "^$"},
        {"qvzplay short help", play, {"-h"}, 0, "usage: qvzplay", "^$"},
        {"qvzplay version", play, {"--version"}, 0, "^qvzplay [0-9.]+\n$", "^$"},
        {"qvzplay unknown option",
         play,
         {"--bogus"},
         2,
         "^$",
         "qvzplay: unknown option --bogus\nusage:"},
        {"qvzplay missing value",
         play,
         {"--headless", "--frames"},
         2,
         "^$",
         "--frames needs a value"},
        {"qvzplay headless missing file",
         play,
         {"--headless", "/nonexistent.qvz"},
         1,
         "^$",
         "^qvzplay: cannot read /nonexistent.qvz: No such file or directory\n$"},
        {"qvzplay equals form",
         play,
         {"--headless", "--frames=1", "--png=" + work + "/f%d.png", "examples/demo.qvz"},
         0,
         "^$",
         "^$"},
        {"qvzdump help", dump, {"--help"}, 0, "usage: qvzdump[\\s\\S]*--version", "^$"},
        {"qvzdump version", dump, {"--version"}, 0, "^qvzdump [0-9.]+\n$", "^$"},
        {"qvzdump no movie", dump, {}, 2, "^$", "qvzdump: no movie given\nusage: qvzdump"},
        {"qvzdump two movies", dump, {"a", "b"}, 2, "^$", "only one movie"},
        {"qvzdump missing file",
         dump,
         {"/nonexistent.qvz"},
         1,
         "^$",
         "^qvzdump: cannot read /nonexistent.qvz: No such file or directory\n$"},
        {"qvzdump folder", dump, {work}, 1, "^$", "cannot read .*: Is a directory"},
        {"qvzdump movie", dump, {"--", "examples/demo.qvz"}, 0, "\\S", "^$"},
        {"qvzc help", compile, {"-h"}, 0, "usage: qvzc[\\s\\S]*--output=MOVIE", "^$"},
        {"qvzc version", compile, {"--version"}, 0, "^qvzc [0-9.]+\n$", "^$"},
        {"qvzc no output", compile, {"examples/demo.qvzs"}, 2, "^$", "qvzc: no output given"},
        {"qvzc two outputs",
         compile,
         {"examples/demo.qvzs", "-o", "a", "-o", "b"},
         2,
         "^$",
         "only one output"},
        {"qvzc missing source",
         compile,
         {"/nonexistent.qvzs", "-o", movie},
         1,
         "^$",
         "^qvzc: cannot read /nonexistent.qvzs: No such file or directory\n$"},
        {"qvzc equals form", compile, {"--output=" + movie, "examples/demo.qvzs"}, 0, "^$", "^$"},
        {"qvzc joined short form", compile, {"examples/demo.qvzs", "-o" + movie}, 0, "^$", "^$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run = RunProgram(c.program, c.arguments);
        // The exit status has a meaning only after a normal exit, so a program that crashed or did
        // not start ends the test here.
        ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
        EXPECT_EQ(WEXITSTATUS(run.status), c.exitStatus) << run.err;
        EXPECT_TRUE(std::regex_search(run.out, std::regex(c.out))) << run.out;
        EXPECT_TRUE(std::regex_search(run.err, std::regex(c.err))) << run.err;
    }
    // Written by the "equals form" case of qvzplay: the one frame has number 0, which replaces %d
    // in the name f%d.png.
    EXPECT_TRUE(std::filesystem::exists(work + "/f0.png"));
    std::filesystem::remove_all(work);
}

}  // namespace

// Host commands sent by movies. Commands that write a file or start a
// program act only for a movie from a local file (or a projector), on a
// plain name inside HOST_FILES_FOLDER beside it, never following a link;
// programs start with an argument vector, never through a shell, and a
// save replaces a file atomically and never one with an execute bit.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/view_mapping.h"
#include "shell/requests.h"

// Handed to posix_spawn below, so a started program inherits the player's environment.
extern char** environ;

namespace qvz {

namespace {

// HasPrefix alone would also accept longer text; the equal length turns it into a match of the
// whole name.
bool EqualsIgnoringCase(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) && HasPrefix(a, b);
}

// Works byte by byte: "a b" becomes a%20b, and a two-byte UTF-8 letter becomes two escapes. The
// unsigned type matters, as a negative char would index HEX out of range.
void EscapeInto(std::string& out, const std::string& text) {
    static const char HEX[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            out += char(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
}

// The host folder beside the movie, opened without following a link;
// created when `create` and missing. -1 on failure.
int OpenHostFolder(const std::string& movieFolder, bool create) {
    if (movieFolder.empty()) return -1;
    int parent = open(movieFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return -1;
    // The result is ignored because the folder usually exists already; the openat below decides
    // whether there is a usable one. It refuses a link under that name, whereas links within
    // `movieFolder` itself are followed.
    if (create) mkdirat(parent, HOST_FILES_FOLDER, 0755);
    int folder = openat(parent, HOST_FILES_FOLDER, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(parent);
    return folder;
}

// write may take only part of the text, so the rest is offered again until nothing is left. Empty
// text succeeds at once.
bool WriteAll(int fd, const std::string& text) {
    const char* at = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n, left -= size_t(n);
    }
    return true;
}

// A save may replace only a regular file that nobody may execute, or
// create a new one: never a program shipped beside the movie, a link, a
// FIFO or a folder.
bool ReplaceableEntry(int folder, const std::string& name) {
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    return S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0;
}

// Writes `contents` to a new file in `folder`, then renames it over `name`,
// so a reader sees the old file or the new one, never a part of either.
bool WriteReplacement(int folder, const std::string& name, const std::string& contents) {
    static std::atomic<uint32_t> serial{0};
    for (int attempt = 0; attempt < 16; attempt++) {
        std::string temporary = "." + name + "." + std::to_string(getpid()) + "-" +
                                std::to_string(serial.fetch_add(1));
        int fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return false;
        bool written = WriteAll(fd, contents);
        written = close(fd) == 0 && written;
        if (written && renameat(folder, temporary.c_str(), folder, name.c_str()) == 0) return true;
        unlinkat(folder, temporary.c_str(), 0);
        return false;
    }
    return false;
}

void RunCommand(RequestHost& host, const std::string& name, const std::string& argument) {
    if (EqualsIgnoringCase(name, HOST_QUIT)) {
        host.CloseMainWindow();
    } else if (EqualsIgnoringCase(name, HOST_FULL_SCREEN)) {
        host.SetFullScreen(HostFlag(argument));
    } else if (EqualsIgnoringCase(name, HOST_ALLOW_SCALE)) {
        host.SetScaleMode(HostFlag(argument) ? SCALE_SHOW_ALL : SCALE_NO_SCALE);
    } else if (EqualsIgnoringCase(name, HOST_SAVE_VARIABLES)) {
        std::string folder = LocalMovieFolder(host.BaseUrl());
        if (!folder.empty())
            SaveVariablesFile(folder, argument, FormatSavedVariables(host.RootVariables()));
    } else if (EqualsIgnoringCase(name, HOST_RUN)) {
        std::string folder = LocalMovieFolder(host.BaseUrl());
        pid_t child = folder.empty() ? -1 : RunHostProgram(folder, argument.substr(0, argument.find(' ')));
        if (child > 0) host.ProgramStarted(child);
    } else if (EqualsIgnoringCase(name, HOST_SHOW_MENU)) {
        host.SetMenuShown(HostFlag(argument));
    } else if (EqualsIgnoringCase(name, HOST_TRAP_KEYS)) {
        host.SetTrapKeys(HostFlag(argument));
    }
}

}  // namespace

// Lengths are passed so that a zero byte inside the text does not cut the line short, and each
// line is flushed so the log is current even if the run stops abruptly.
void HostLogWriter::Write(const std::string& name, const std::string& argument) {
    if (!out_) return;
    std::fwrite(name.data(), 1, name.size(), out_);
    std::fputc('\t', out_);
    std::fwrite(argument.data(), 1, argument.size(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

// Text that is none of the listed words must be a number from start to end: "0.5" is true, "0" is
// false, and "2x" is false because strtod stops at the x.
bool HostFlag(const std::string& argument) {
    for (const char* word : HOST_TRUE_WORDS)
        if (EqualsIgnoringCase(argument, word)) return true;
    if (argument.empty()) return false;
    char* end = nullptr;
    double value = std::strtod(argument.c_str(), &end);
    return end && *end == '\0' && !std::isnan(value) && value != 0;
}

// Refusing a leading dot also rules out "." and "..", and without slashes the name cannot leave
// the folder it is opened in. Bytes above 127 pass, so UTF-8 names work.
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name.size() >= MAX_DESKTOP_PATH || name[0] == '.' || name[0] == '-')
        return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 32 || c == 127) return false;
    return true;
}

std::string LocalMovieFolder(const std::string& baseUrl) {
    ParsedAddress parsed = ParseAddress(baseUrl);
    if (parsed.kind != ADDRESS_FILE || !parsed.valid) return {};
    return FolderOfPath(parsed.path);
}

// The separator goes before each pair, not between pairs, so text with at least one pair starts
// with it. Names starting with '$' are left out.
std::string FormatSavedVariables(const std::vector<std::pair<std::string, std::string>>& variables) {
    std::string out;
    for (const auto& [name, value] : variables) {
        if (!name.empty() && name[0] == '$') continue;
        out += SAVE_PAIR_SEPARATOR;
        EscapeInto(out, name);
        out += SAVE_VALUE_SEPARATOR;
        EscapeInto(out, value);
    }
    return out;
}

bool SaveVariablesFile(const std::string& movieFolder, const std::string& name,
                       const std::string& contents) {
    if (!IsPlainFileName(name)) return false;
    int folder = OpenHostFolder(movieFolder, true);
    if (folder < 0) return false;
    bool saved = ReplaceableEntry(folder, name) && WriteReplacement(folder, name, contents);
    close(folder);
    return saved;
}

// The folder is not created here, since a missing one can hold no program. Each failure gives -1,
// which RunCommand filters out before telling the host.
pid_t RunHostProgram(const std::string& movieFolder, const std::string& name) {
    if (!IsPlainFileName(name)) return -1;
    int folder = OpenHostFolder(movieFolder, false);
    if (folder < 0) return -1;
    struct stat info;
    // The link itself is examined, not its target, so a link to a program is refused as not being
    // a regular file.
    bool runnable = fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISREG(info.st_mode) && faccessat(folder, name.c_str(), X_OK, 0) == 0;
    close(folder);
    if (!runnable) return -1;
    std::string path = movieFolder + "/" + HOST_FILES_FOLDER + "/" + name;
    // argv wants writable, zero-terminated text, hence the copy. The program gets its name as the
    // sole argument.
    std::vector<char> argument0(name.begin(), name.end());
    argument0.push_back('\0');
    char* argv[] = {argument0.data(), nullptr};
    pid_t child = -1;
    if (posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    return child;
}

void HostRequest(RequestHost& host, const std::string& address, const std::string& windowText,
                 const std::string& data) {
    // An address without the command prefix is an ordinary page: it is resolved against the base
    // address and goes to the browser with its data.
    if (!HasPrefix(address, HOST_COMMAND_PREFIX)) {
        host.OpenInBrowser(ResolveAddress(host.BaseUrl(), address), data);
        return;
    }
    std::string name = address.substr(std::strlen(HOST_COMMAND_PREFIX));
    // Logged before acting, so a quit is on record before the window closes, and a host that only
    // logs still gets the line.
    if (HostLogWriter* log = host.HostLog()) log->Write(name, windowText);
    if (host.ActsOnHostCommands()) RunCommand(host, name, windowText);
}

}  // namespace qvz

// Requests of movies and scripts: loading a movie or text into a level or a
// clip, opening a movie from a path, and the commands a movie sends to the
// host. The player answers through RequestHost; every hook has an inert
// default so each piece can be driven on its own. Local files are read
// here; network transfers are started through StartDownload.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "script/names.h"
#include "shell/address.h"

namespace qvz {

struct MovieRoot;

// Request flags set by the interpreter.
constexpr int REQUEST_TO_TARGET = 0x40;
constexpr int REQUEST_TEXT = 0x80;
constexpr int REQUEST_LIBRARY = 0x100;
// Not the interpreter's: the user's choice of a level-0 movie from the
// network, which replaces the playing movie only once its first bytes
// have arrived and read as a movie's prefix that fits the memory budget.
constexpr int REQUEST_OPEN = 0x200;

// The seven host commands and the words that count as a true flag.
constexpr const char* HOST_QUIT = "closeplayer";
constexpr const char* HOST_FULL_SCREEN = "fillscreen";
constexpr const char* HOST_ALLOW_SCALE = "stretch";
constexpr const char* HOST_SAVE_VARIABLES = "keepvalues";
constexpr const char* HOST_RUN = "launch";
constexpr const char* HOST_SHOW_MENU = "menubar";
constexpr const char* HOST_TRAP_KEYS = "allkeys";
constexpr const char* HOST_TRUE_WORDS[] = {"true", "yes"};

// Host commands that write a file or start a program only reach this
// folder beside the movie, and only for a movie from a local file.
constexpr const char* HOST_FILES_FOLDER = "hostfiles";
// Separators of the saved variables: they read back as variables text.
constexpr char SAVE_PAIR_SEPARATOR = '&';
constexpr char SAVE_VALUE_SEPARATOR = '=';

// Where received bytes go: a level, a clip by path, or a script object.
struct RequestTarget {
    enum class Kind { LEVEL, CLIP_PATH, OBJECT };
    Kind kind = Kind::LEVEL;
    int level = 0;
    std::string clipPath;
    void* object = nullptr;
    // Keeps the object alive while any copy of the target exists.
    std::shared_ptr<void> objectHold;
};

// Writes the --host-log lines: name, TAB, argument, newline.
class HostLogWriter {
public:
    explicit HostLogWriter(std::FILE* out) : out_(out) {}
    void Write(const std::string& name, const std::string& argument);

private:
    std::FILE* out_;
};

class RequestHost {
public:
    virtual ~RequestHost() = default;

    // The level-0 movie's address.
    virtual std::string BaseUrl() { return {}; }
    virtual void SetBaseUrl(const std::string& address) { (void)address; }
    virtual void CloseMovie() {}
    // Bytes the level-0 movie's buffer holds, which replacing it frees.
    virtual int64_t LevelZeroBytes() { return 0; }
    virtual void SetFitOnLoad(bool fit) { (void)fit; }
    virtual bool FitOnLoad() { return false; }
    virtual void FitWindowToMovie() {}

    virtual bool ClipExists(const std::string& path) { (void)path; return false; }
    // Before a movie load into a clip: a level is removed, any other clip
    // becomes an empty clip.
    virtual void UnloadClipMovie(const std::string& path) { (void)path; }
    virtual void RemoveLevel(int level) { (void)level; }
    // The MovieRoot that receives the bytes for a target (a text loader for
    // REQUEST_TEXT, a library for REQUEST_LIBRARY), or null.
    virtual MovieRoot* ReceiverFor(const RequestTarget& target, int flags) {
        (void)target, (void)flags;
        return nullptr;
    }
    // A movie load's address carried a query: its variables go into the
    // receiving movie before its bytes.
    virtual void LoadQueryVariables(MovieRoot& movie, const std::string& query) {
        (void)movie, (void)query;
    }
    // The address permission checks compare against: the level-0 movie's own.
    virtual std::string LevelZeroAddress() { return BaseUrl(); }
    // Whether `movie`, chosen by ReceiverFor for `target`, still receives
    // its bytes; a movie the player has dropped since does not.
    virtual bool ReceiverCurrent(const RequestTarget& target, int flags, const MovieRoot* movie) {
        (void)target, (void)flags, (void)movie;
        return true;
    }
    // A hold that keeps a request's script object alive until the load
    // into it has ended, or null.
    virtual std::shared_ptr<void> HoldObject(void* object) {
        (void)object;
        return nullptr;
    }
    // Bytes of a text load into an object so far, and the announced total
    // (-1 when unknown).
    virtual void TextProgress(const RequestTarget& target, int64_t loaded, int64_t total) {
        (void)target, (void)loaded, (void)total;
    }
    // A movie load into `target` begins: what is still arriving there stops.
    virtual void CancelDownloadsInto(const RequestTarget& target) { (void)target; }
    // Network addresses; true when a transfer started.
    virtual bool StartDownload(const std::string& address, const ParsedAddress& parsed,
                               const std::string& data, const RequestTarget& target, int flags) {
        (void)address, (void)parsed, (void)data, (void)target, (void)flags;
        return false;
    }
    virtual void OpenInBrowser(const std::string& address, const std::string& data) {
        (void)address, (void)data;
    }
    // Addresses with a print prefix, for the printing code.
    virtual void PrintRequest(const std::string& address, const std::string& windowText) {
        (void)address, (void)windowText;
    }

    virtual void CloseMainWindow() {}
    virtual void SetFullScreen(bool on) { (void)on; }
    // Scale mode 0 (show all) or 3 (no scaling), then the view is updated.
    virtual void SetScaleMode(int mode) { (void)mode; }
    virtual void SetMenuShown(bool shown) { (void)shown; }
    virtual void SetTrapKeys(bool trap) { (void)trap; }
    // Variables of level 0's root clip as (name, value text).
    virtual std::vector<std::pair<std::string, std::string>> RootVariables() { return {}; }
    // A program was started; the host reaps it when it ends.
    virtual void ProgramStarted(pid_t child) { (void)child; }
    virtual HostLogWriter* HostLog() { return nullptr; }
    // False where host commands are only logged (a headless run).
    virtual bool ActsOnHostCommands() { return true; }
};

// MovieRoot::url becomes a copy of `address` (left as it was on exhaustion).
void SetMovieUrl(MovieRoot& movie, const std::string& address);

void LoadIntoTarget(RequestHost& host, const std::string& address, const RequestTarget& target,
                    const std::string& data, int flags);

// Returns whether the fetch started (local files are read to the end here).
// A local file is read only when it lies in the folder of the movie at
// BaseUrl() or below (OpenConfinedFile); OpenMovie reads the file it is
// given wherever it is.
bool Fetch(RequestHost& host, const std::string& address, const std::string& data,
           const RequestTarget& target, int flags);

// Replaces the level-0 movie; false when no load could start. A local
// file replaces it once the file is open; a network movie (REQUEST_OPEN)
// once its prefix has arrived, and the playing movie stays until then.
bool OpenMovie(RequestHost& host, const std::string& pathOrAddress);
// Closes the level-0 movie for a new one from `address`, which becomes the
// base address; the window is fitted to the new movie when it arrives.
void ReplaceLevelZero(RequestHost& host, const std::string& address);

void HostRequest(RequestHost& host, const std::string& address, const std::string& windowText,
                 const std::string& data);

// A script's request: a print request, a load into the target the object,
// a level name or (with REQUEST_TO_TARGET) a clip path names, or else a
// host request. `object` is the script object a text load goes to, or null.
void StartRequest(RequestHost& host, const std::string& address, const std::string& windowText,
                  const std::string& data, void* object, int flags);

// The permission check of a queued request: it needs a window text or an
// object, and a text load (REQUEST_TEXT) must be allowed for the movie at
// `levelZeroAddress` once resolved against `baseUrl`.
bool RequestPermitted(const std::string& address, bool hasWindowOrObject, const std::string& baseUrl,
                      const std::string& levelZeroAddress, int flags);

// Pieces of HostRequest, exposed for the desktop window and for tests.
bool HostFlag(const std::string& argument);
// A plain file name: no separator or control byte, no leading dot or dash.
bool IsPlainFileName(const std::string& name);
// The folder of the level-0 movie when it came from a local file, else "".
std::string LocalMovieFolder(const std::string& baseUrl);
// Variables as text that reads back: &name=value with both escaped.
std::string FormatSavedVariables(const std::vector<std::pair<std::string, std::string>>& variables);
// Writes a new file beside `name` in the host folder and renames it over
// `name`; refused when `name` is a link, not a regular file, or has any
// execute bit.
bool SaveVariablesFile(const std::string& movieFolder, const std::string& name,
                       const std::string& contents);
// Starts the program; returns its process id, or -1 when refused or failed.
pid_t RunHostProgram(const std::string& movieFolder, const std::string& name);

}  // namespace qvz

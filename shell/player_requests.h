// The requests of a player's scripts, started after each outermost script
// run: the permission check on the resolved address, then loads of movies
// into levels and clips, variables into clips and levels, and addresses
// handed to the browser. What belongs to the window (its base address,
// fitting, host commands' window effects, network transfers) is passed on
// to the window's RequestHost.
#pragma once

#include <string>

#include "core/movie_root.h"
#include "player/player_clip_host.h"
#include "platform/launcher.h"
#include "shell/requests.h"

namespace qvz {

class Downloads;
struct Player;

class PlayerRequests : public RequestHandler, public RequestHost, public LoaderHooks, public HostCommandSink {
public:
    // Attaches itself to `scripts` as its request handler and host-command
    // sink (and detaches in its destructor); `window` and `launcher` must
    // outlive it.
    PlayerRequests(Player& player, PlayerClipHost& scripts, RequestHost& window, Launcher& launcher);
    ~PlayerRequests() override;
    PlayerRequests(const PlayerRequests&) = delete;
    PlayerRequests& operator=(const PlayerRequests&) = delete;

    // Network loads go to `downloads` (which must go before this object);
    // without it they are passed on to the window.
    void UseDownloads(Downloads* downloads) { downloads_ = downloads; }

    // RequestHandler: one queued request that is not a host command.
    void StartRequest(URLRequest* request) override;
    // HostCommandSink: host commands act through HostRequest.
    void HostCommand(const char* name, const char* argument) override;

    // RequestHost: answered by the player.
    bool ClipExists(const std::string& path) override;
    void UnloadClipMovie(const std::string& path) override;
    void RemoveLevel(int level) override;
    MovieRoot* ReceiverFor(const RequestTarget& target, int flags) override;
    std::vector<std::pair<std::string, std::string>> RootVariables() override;
    void LoadQueryVariables(MovieRoot& movie, const std::string& query) override;
    void OpenInBrowser(const std::string& address, const std::string& data) override;
    std::string LevelZeroAddress() override;
    bool ReceiverCurrent(const RequestTarget& target, int flags, const MovieRoot* movie) override;
    void CancelDownloadsInto(const RequestTarget& target) override;
    std::shared_ptr<void> HoldObject(void* object) override;
    void TextProgress(const RequestTarget& target, int64_t loaded, int64_t total) override;
    bool StartDownload(const std::string& address, const ParsedAddress& parsed, const std::string& data,
                       const RequestTarget& target, int flags) override;
    // Replacing the level-0 movie stops every download first.
    void CloseMovie() override;
    int64_t LevelZeroBytes() override;

    // RequestHost: passed on to the window.
    std::string BaseUrl() override { return window_.BaseUrl(); }
    void SetBaseUrl(const std::string& address) override { window_.SetBaseUrl(address); }
    void SetFitOnLoad(bool fit) override { window_.SetFitOnLoad(fit); }
    bool FitOnLoad() override { return window_.FitOnLoad(); }
    void FitWindowToMovie() override { window_.FitWindowToMovie(); }
    void PrintRequest(const std::string& address, const std::string& windowText) override {
        window_.PrintRequest(address, windowText);
    }
    void CloseMainWindow() override { window_.CloseMainWindow(); }
    void SetFullScreen(bool on) override { window_.SetFullScreen(on); }
    void SetScaleMode(int mode) override { window_.SetScaleMode(mode); }
    void SetMenuShown(bool shown) override { window_.SetMenuShown(shown); }
    void SetTrapKeys(bool trap) override { window_.SetTrapKeys(trap); }
    void ProgramStarted(pid_t child) override { window_.ProgramStarted(child); }
    HostLogWriter* HostLog() override { return window_.HostLog(); }
    bool ActsOnHostCommands() override { return window_.ActsOnHostCommands(); }

    // LoaderHooks of text downloads: variables into their clip or level.
    void DeliverText(const LoadTarget& target, char* text, size_t length, bool success) override;

private:
    TimelineThread* FindClip(const std::string& path);
    // The completion method of a text load into an object, with the text
    // (handed over) or undefined.
    void DeliverToObject(ScriptObject* object, char* text, bool success);

    Player& player_;
    PlayerClipHost& scripts_;
    RequestHost& window_;
    Launcher& launcher_;
    Downloads* downloads_ = nullptr;
};

// Whether the browser may be given `address`: web and mail addresses, and
// local web pages for a movie that is itself local.
bool BrowserAddressAllowed(const std::string& address, const std::string& baseUrl);

}  // namespace qvz

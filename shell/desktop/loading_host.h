// The host behind the window until the player engine takes its place: it
// loads the level-0 movie (from a path, an address, a dropped file or the
// projector payload), reports the movie's state to the menus, sizes the
// window to it and writes projectors. It paints the background only.
#pragma once

#include <memory>
#include <string>

#include "core/movie_root.h"
#include "shell/player_view_host.h"
#include "shell/projector.h"
#include "shell/requests.h"

namespace qvz {

class LoadingHost : public PlayerViewHost, public RequestHost {
public:
    LoadingHost();

    // Pushes a projector payload into level 0; the program's own address
    // becomes the base address.
    bool LoadPayload(int fd, const ProjectorPayload& payload, const std::string& programPath);
    const MovieRoot* Movie() const { return movie_.get(); }

    // PlayerViewHost
    void AttachView(PlayerView* view) override { view_ = view; }
    void DetachView() override { view_ = nullptr; }
    ViewState State() override;
    void OpenMovie(const std::string& pathOrAddress) override;
    void CloseMovie() override;
    const MovieRoot* LevelZeroMovie() override { return movie_.get(); }
    bool MovieFrameSize(int& width, int& height) override;
    void Command(int command, int x, int y) override;

    // RequestHost
    std::string BaseUrl() override { return baseUrl_; }
    void SetBaseUrl(const std::string& address) override { baseUrl_ = address; }
    void SetFitOnLoad(bool fit) override { fitOnLoad_ = fit; }
    bool FitOnLoad() override { return fitOnLoad_; }
    void FitWindowToMovie() override;
    MovieRoot* ReceiverFor(const RequestTarget& target, int flags) override;

private:
    std::unique_ptr<MovieRoot> movie_;
    std::string baseUrl_;
    bool fitOnLoad_ = true;
    int quality_ = 2;
    PlayerView* view_ = nullptr;
};

}  // namespace qvz

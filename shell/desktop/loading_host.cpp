// Level-0 loading and movie state for the window.
#include "shell/desktop/loading_host.h"

#include <cstring>

#include "geom/pool.h"

namespace qvz {

// Keeps level 0 as one MovieRoot that is replaced whole, and derives the menu state and frame size
// from it. LoadPayload, CloseMovie and ReceiverFor each destroy the old root, so pointers obtained
// from Movie or LevelZeroMovie do not survive them. The root is never null, which is why the
// methods use it unchecked.
LoadingHost::LoadingHost() : movie_(std::make_unique<MovieRoot>()) {}

bool LoadingHost::LoadPayload(int fd, const ProjectorPayload& payload, const std::string& programPath) {
    baseUrl_ = PathToAddress(programPath);
    movie_ = std::make_unique<MovieRoot>();
    // The extra byte holds the terminating null. If the allocation fails, the payload is still
    // loaded, only without a url on the movie.
    char* url = static_cast<char*>(AllocBlock(baseUrl_.size() + 1));
    if (url) {
        std::memcpy(url, baseUrl_.c_str(), baseUrl_.size() + 1);
        movie_->url = url;
    }
    return LoadProjectorPayload(fd, payload, *movie_);
}

ViewState LoadingHost::State() {
    ViewState state;
    state.loaded = movie_->loadStatus == LOAD_OK && movie_->headerParsed;
    state.complete = state.loaded && movie_->IsComplete();
    state.frameCount = movie_->frameCount;
    state.atEnd = true;
    state.quality = quality_;
    return state;
}

// The qvz:: prefix is needed because the plain name would find this member function.
void LoadingHost::OpenMovie(const std::string& pathOrAddress) { qvz::OpenMovie(*this, pathOrAddress); }

void LoadingHost::CloseMovie() { movie_ = std::make_unique<MovieRoot>(); }

bool LoadingHost::MovieFrameSize(int& width, int& height) {
    if (!movie_->headerParsed) return false;
    const Rect& frame = movie_->frameRect;
    // Edges at 0 and 11000 give a width of 550. Subtracting in 64 bits keeps edges that lie far
    // apart from overflowing an int.
    width = int((int64_t(frame.xmax) - frame.xmin) / 20);
    height = int((int64_t(frame.ymax) - frame.ymin) / 20);
    return true;
}

void LoadingHost::Command(int command, int, int) {
    if (command == CMD_QUALITY_LOW) quality_ = 0;
    if (command == CMD_QUALITY_MEDIUM) quality_ = 1;
    if (command == CMD_QUALITY_HIGH) quality_ = 2;
}

void LoadingHost::FitWindowToMovie() {
    if (view_) view_->FitWindowToMovie();
}

MovieRoot* LoadingHost::ReceiverFor(const RequestTarget& target, int flags) {
    // A refused target gets null before movie_ is touched, so the current movie stays loaded.
    if (flags != 0 || target.kind != RequestTarget::Kind::LEVEL || target.level != 0) return nullptr;
    movie_ = std::make_unique<MovieRoot>();
    return movie_.get();
}

}  // namespace qvz

// Network loads of movies and text: each request becomes one transfer of
// the network transport, whose pieces and end are posted to the main loop
// and fed there, in order, into the receiving MovieRoot. A download is
// known by an id that is never reused; a posted piece whose download was
// cancelled meanwhile (its movie replaced, the loop detached, the owner
// gone) finds no download and is dropped, so nothing reaches a MovieRoot
// after its download was cancelled.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/main_loop.h"
#include "platform/network_transport.h"
#include "shell/requests.h"

namespace qvz {

// How far the level-0 movie has arrived.
struct LoadProgress {
    bool loading = false;
    int64_t loaded = 0;
    int64_t total = -1;  // unknown
    // The last level-0 load failed; the address it was fetching, and the
    // line that says why ("" for a transfer that failed midway).
    bool failed = false;
    std::string failedAddress;
    std::string message;
};

// How a window shows a level-0 load: its title while the movie arrives
// ("Loading 35% (1.2 MB of 3.4 MB)", or the size alone when no total was
// announced), "" when nothing is loading; and the one message of a failure.
// An Open (REQUEST_OPEN) reports as level 0 from its start, and fails with
// its own line when its first bytes are no movie or too large a one.
std::string LoadingTitle(const LoadProgress& progress);
std::string LoadFailureMessage(const LoadProgress& progress);

class Downloads {
public:
    explicit Downloads(NetworkTransport& transport, MainLoop* loop = nullptr);
    ~Downloads();
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    // Where pieces are handed over; null cancels every download.
    void SetLoop(MainLoop* loop);

    // Starts fetching `address` for `target`; `host` answers for the player
    // and must outlive this object. False when nothing was started.
    bool Start(RequestHost& host, const std::string& address, const std::string& data, const RequestTarget& target,
               int flags);
    // A movie load into `target` replaces what was loading into it; level 0
    // replaces everything.
    void CancelInto(const RequestTarget& target);
    void CancelAll();
    size_t Count() const;

    const LoadProgress& LevelZeroProgress() const;
    // Called on the main thread whenever the level-0 progress changes.
    void OnLevelZeroProgress(std::function<void()> changed);

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace qvz

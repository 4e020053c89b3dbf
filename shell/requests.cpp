// Loading into levels and clips, and opening movies, with local files read
// synchronously into the receiving MovieRoot.
#include "shell/requests.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/movie_root.h"
#include "geom/pool.h"
#include "script/address_helpers.h"
#include "script/targets.h"
#include "shell/local_file.h"

namespace qvz {

// Kept as it was when the budget refuses the copy.
void SetMovieUrl(MovieRoot& movie, const std::string& address) { movie.url.Assign(address.c_str()); }

namespace {

// Whose file a local load may read: the user's choice of movie reads any
// file, a movie's own loads only files in its folder and below.
enum class LocalReach { ANY_FILE, MOVIE_FOLDER };

int OpenLocalFile(RequestHost& host, const ParsedAddress& parsed, LocalReach reach) {
    if (!parsed.valid) return -1;
    if (reach == LocalReach::ANY_FILE) return OpenRegularFile(parsed.path);
    // A movie from the network has no folder, and reads no local file.
    return OpenConfinedFile(LocalMovieFolder(host.BaseUrl()), parsed.path);
}

// Reads the open file `fd` into the target's receiver, and closes it.
bool ReadLocalFile(RequestHost& host, int fd, const std::string& address, const ParsedAddress& parsed,
                   const RequestTarget& target, int flags) {
    MovieRoot* receiver = host.ReceiverFor(target, flags);
    if (!receiver) {
        close(fd);
        return false;
    }
    SetMovieUrl(*receiver, address);
    if (!(flags & REQUEST_TEXT) && !parsed.query.empty()) host.LoadQueryVariables(*receiver, parsed.query);
    std::vector<uint8_t> buffer(LOCAL_PIECE_BYTES);
    bool success = true;
    for (;;) {
        ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) success = false;
        if (n <= 0) break;
        receiver->PushBytes(buffer.data(), size_t(n));
        receiver->CheckFirstFrame();
    }
    close(fd);
    if (host.FitOnLoad()) {
        host.SetFitOnLoad(false);
        host.FitWindowToMovie();
    }
    receiver->FinishLoad(success);
    return true;
}

bool FetchLocalFile(RequestHost& host, const std::string& address, const ParsedAddress& parsed,
                    const RequestTarget& target, int flags, LocalReach reach) {
    int fd = OpenLocalFile(host, parsed, reach);
    if (fd < 0) {
        // A text load still ends, as a failure, so its target hears of it.
        if (flags & REQUEST_TEXT) {
            if (MovieRoot* receiver = host.ReceiverFor(target, flags)) receiver->FinishLoad(false);
        }
        return false;
    }
    return ReadLocalFile(host, fd, address, parsed, target, flags);
}

bool FetchFor(RequestHost& host, const std::string& address, const std::string& data,
              const RequestTarget& target, int flags, LocalReach reach) {
    if (target.kind == RequestTarget::Kind::CLIP_PATH && !host.ClipExists(target.clipPath))
        return false;
    ParsedAddress parsed = ParseAddress(address);
    if (parsed.kind == ADDRESS_FILE) return FetchLocalFile(host, address, parsed, target, flags, reach);
    return host.StartDownload(address, parsed, data, target, flags);
}

}  // namespace

void LoadIntoTarget(RequestHost& host, const std::string& address, const RequestTarget& target,
                    const std::string& data, int flags) {
    bool textLoad = (flags & REQUEST_TEXT) != 0;
    if (!textLoad) host.CancelDownloadsInto(target);
    if (target.kind == RequestTarget::Kind::CLIP_PATH) {
        if (!host.ClipExists(target.clipPath)) return;
        if (!textLoad) host.UnloadClipMovie(target.clipPath);
    }
    if (!address.empty() || textLoad || target.kind != RequestTarget::Kind::LEVEL) {
        Fetch(host, ResolveAddress(host.BaseUrl(), address), data, target, flags);
        return;
    }
    host.RemoveLevel(target.level);
}

bool Fetch(RequestHost& host, const std::string& address, const std::string& data,
           const RequestTarget& target, int flags) {
    return FetchFor(host, address, data, target, flags, LocalReach::MOVIE_FOLDER);
}

void ReplaceLevelZero(RequestHost& host, const std::string& address) {
    host.SetBaseUrl(address);
    host.SetFitOnLoad(true);
    host.CloseMovie();
}

bool OpenMovie(RequestHost& host, const std::string& pathOrAddress) {
    std::string address = PathToAddress(pathOrAddress);
    if (address.empty()) return false;
    ParsedAddress parsed = ParseAddress(address);
    if (parsed.kind != ADDRESS_FILE) return host.StartDownload(address, parsed, {}, RequestTarget{}, REQUEST_OPEN);
    // A file that cannot be opened leaves the playing movie alone.
    int fd = OpenLocalFile(host, parsed, LocalReach::ANY_FILE);
    if (fd < 0) return false;
    ReplaceLevelZero(host, address);
    return ReadLocalFile(host, fd, address, parsed, RequestTarget{}, 0);
}

void StartRequest(RequestHost& host, const std::string& address, const std::string& windowText,
                  const std::string& data, void* object, int flags) {
    if (HasPrefix(address, PRINT_URL_PREFIX) || HasPrefix(address, PRINT_BITMAP_URL_PREFIX)) {
        host.PrintRequest(address, windowText);
        return;
    }
    if (!HasPrefix(address, HOST_COMMAND_PREFIX)) {
        RequestTarget target;
        bool hasTarget = true;
        int32_t level = LevelNumber(windowText.c_str(), false);
        if (object) {
            target.kind = RequestTarget::Kind::OBJECT;
            target.object = object;
            target.objectHold = host.HoldObject(object);
        } else if (level >= 0) {
            target.level = level;
        } else if (flags & REQUEST_TO_TARGET) {
            target.kind = RequestTarget::Kind::CLIP_PATH;
            target.clipPath = windowText;
        } else {
            hasTarget = false;
        }
        if (hasTarget) {
            LoadIntoTarget(host, address, target, data, flags);
            return;
        }
    }
    if (!address.empty()) HostRequest(host, address, windowText, data);
}

bool RequestPermitted(const std::string& address, bool hasWindowOrObject, const std::string& baseUrl,
                      const std::string& levelZeroAddress, int flags) {
    if (!hasWindowOrObject) return false;
    // The address checked is the one that will be fetched.
    std::string resolved = ResolveAddress(baseUrl, address);
    return URLAllowed(resolved.c_str(), levelZeroAddress.c_str(), (flags & REQUEST_TEXT) != 0);
}

}  // namespace qvz

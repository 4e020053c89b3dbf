// Headless playback: loads the movie as the local-file feeder does, sizes
// the view from the options or the frame rectangle, then renders image 0 as
// first shown and one image after every frame tick.
#include "shell/headless_player.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/player.h"
#include "platform/clock.h"
#include "render/png_writer.h"

namespace qvz {

namespace {

constexpr size_t LOCAL_READ_BYTES = 65536;

// Ticks come from the driver itself; frames are taken as painted.
class HeadlessHost : public PlayerHost {};

enum class LoadResult { OK, UNREADABLE };

// Pushes a local file into the movie in pieces as they are read.
LoadResult LoadLocalFile(const std::string& path, MovieRoot& movie, std::string& reason) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = std::strerror(errno);
        return LoadResult::UNREADABLE;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        reason = "not a regular file";
        return LoadResult::UNREADABLE;
    }
    static uint8_t piece[LOCAL_READ_BYTES];
    bool ok = true;
    for (;;) {
        ssize_t n = read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            reason = std::strerror(errno);
            break;
        }
        if (n == 0) break;
        movie.PushBytes(piece, size_t(n));
        movie.CheckFirstFrame();
    }
    close(fd);
    movie.FinishLoad(ok);
    return ok ? LoadResult::OK : LoadResult::UNREADABLE;
}

int32_t PixelsOf(int32_t lo, int32_t hi) {
    int64_t twips = int64_t(hi) - lo;
    return int32_t(std::clamp<int64_t>(twips / 20, 1, MAX_VIEW_PIXELS));
}

bool WriteImage(const PlayerOptions& options, const Player& player, int index, FILE* errors) {
    if (options.pngPattern.empty()) return true;
    std::string path = FormatFramePath(options.pngPattern, index);
    if (WritePng(path.c_str(), player.deviceBitmap)) return true;
    std::fprintf(errors, "qvzplay: cannot write %s\n", path.c_str());
    return false;
}

}  // namespace

int RunHeadless(const PlayerOptions& options, FILE* errors) {
    VirtualClock clock;
    HeadlessHost host;
    Player player(clock, host);
    player.quality = options.quality;
    std::string reason;
    if (LoadLocalFile(options.movie, player, reason) != LoadResult::OK) {
        std::fprintf(errors, "qvzplay: cannot read %s: %s\n", options.movie.c_str(), reason.c_str());
        return 1;
    }
    if (player.loadStatus != LOAD_OK || !player.headerParsed) {
        std::fprintf(errors, "qvzplay: %s is not a movie\n", options.movie.c_str());
        return 1;
    }
    if (!player.IsComplete()) {
        std::fprintf(errors, "qvzplay: %s is truncated (%d of %d bytes)\n", options.movie.c_str(),
                     player.limit, player.declaredLength);
        return 1;
    }
    int32_t width = options.width ? options.width : PixelsOf(player.frameRect.xmin, player.frameRect.xmax);
    int32_t height = options.height ? options.height : PixelsOf(player.frameRect.ymin, player.frameRect.ymax);
    if (!player.SetViewSize(width, height)) {
        std::fprintf(errors, "qvzplay: no memory for a %dx%d view\n", width, height);
        return 1;
    }
    int frames = options.frames > 0 ? options.frames : std::max(player.frameCount, 1);
    player.PaintNow();
    if (!WriteImage(options, player, 0, errors)) return 1;
    for (int k = 1; k < frames; k++) {
        clock.Advance(player.frameInterval);
        player.Tick(true);
        if (!WriteImage(options, player, k, errors)) return 1;
    }
    return 0;
}

}  // namespace qvz

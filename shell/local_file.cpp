// Reading local files in pieces, regular files only.
#include "shell/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace qvz {

// The caller owns the returned descriptor and must close it. O_NOCTTY keeps a terminal opened by
// mistake from becoming the controlling one before the type check refuses it.
int OpenRegularFile(const std::string& path) {
    // Non-blocking so that opening a FIFO without a writer cannot hang.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    // Non-blocking mode was wanted for the open alone, so the descriptor is handed out without it.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// The buffer is reused, so the bytes are valid only during each call of `piece`. An empty file
// gives DONE without a call; READ_FAILED can follow pieces already delivered.
FeedResult FeedLocalFile(const std::string& path,
                         const std::function<void(const uint8_t*, size_t)>& piece) {
    int fd = OpenRegularFile(path);
    if (fd < 0) return FeedResult::NOT_OPENED;
    std::vector<uint8_t> buffer(LOCAL_PIECE_BYTES);
    FeedResult result = FeedResult::DONE;
    for (;;) {
        ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = FeedResult::READ_FAILED;
            break;
        }
        if (n == 0) break;
        piece(buffer.data(), size_t(n));
    }
    close(fd);
    return result;
}

}  // namespace qvz

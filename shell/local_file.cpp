// Reading local files in pieces, regular files only; confined opening
// beneath a folder descriptor, by openat2 or by a walk that follows no link.
#include "shell/local_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

namespace qvz {

namespace {

// Non-blocking so that opening a FIFO without a writer cannot hang.
constexpr int READ_FLAGS = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Keeps `fd` when it is a regular file, made blocking again; closes it and
// gives -1 otherwise.
int KeepIfRegular(int fd) {
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Cleared once the kernel says it has no openat2.
std::atomic<bool> kernelConfines{true};
// A rename racing the resolution of `..` makes the kernel refuse with
// EAGAIN; a few tries, then the load fails rather than spinning.
constexpr int RACE_RETRIES = 4;

int OpenAt2Beneath(int folder, const std::string& relative) {
    struct open_how how = {};
    how.flags = READ_FLAGS;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0; attempt <= RACE_RETRIES; attempt++) {
        long fd = syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
        if (fd >= 0) return int(fd);
        if (errno == ENOSYS) kernelConfines = false;
        if (errno != EINTR && errno != EAGAIN) break;
    }
    return -1;
}

}  // namespace

int OpenRegularFile(const std::string& path) { return KeepIfRegular(open(path.c_str(), READ_FLAGS)); }

int OpenBeneathByWalk(int folder, const std::string& relative) {
    int at = folder;
    size_t start = 0;
    int result = -1;
    for (;;) {
        size_t end = relative.find('/', start);
        bool last = end == std::string::npos;
        std::string name = relative.substr(start, last ? std::string::npos : end - start);
        if (name == "..") break;
        bool skip = name.empty() || name == ".";
        if (last) {
            if (!skip) result = KeepIfRegular(openat(at, name.c_str(), READ_FLAGS | O_NOFOLLOW));
            break;
        }
        if (!skip) {
            int next = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (at != folder) close(at);
            at = next;
            if (at < 0) return -1;
        }
        start = end + 1;
    }
    if (at != folder) close(at);
    return result;
}

int OpenBeneath(int folder, const std::string& relative) {
    if (relative.empty() || relative[0] == '/') return -1;
    if (kernelConfines) {
        int fd = OpenAt2Beneath(folder, relative);
        if (fd >= 0 || kernelConfines) return KeepIfRegular(fd);
    }
    return OpenBeneathByWalk(folder, relative);
}

int OpenConfinedFile(const std::string& folder, const std::string& path) {
    if (folder.empty() || folder[0] != '/' || path.compare(0, folder.size(), folder) != 0) return -1;
    size_t at = folder.size();
    if (folder.back() != '/') {
        if (path.size() <= at || path[at] != '/') return -1;
        at++;
    }
    int base = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0) return -1;
    int fd = OpenBeneath(base, path.substr(at));
    close(base);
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

// The prefix check of a movie file, and the lines that report a file.
#include "shell/movie_file_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/movie_root.h"
#include "geom/pool.h"

namespace qvz {

namespace {

// Reads up to `size` bytes from the start; the count read, or -1.
ssize_t ReadPrefix(int fd, uint8_t* bytes, size_t size) {
    size_t got = 0;
    // One read may return fewer bytes than asked, so it repeats until the prefix is full or the
    // file ends; a short count then tells the caller the file was too short.
    while (got < size) {
        ssize_t n = read(fd, bytes + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += size_t(n);
    }
    return ssize_t(got);
}

}  // namespace

// `prefix` must hold at least 8 bytes. `declared` is written only on success, and the byte at
// index 3 is not examined.
bool ReadMoviePrefix(const uint8_t* prefix, int64_t& declared) {
    if (prefix[0] != 'Q' || prefix[1] != 'V' || prefix[2] != 'Z') return false;
    // The length is little-endian: bytes 10 27 00 00 in hex give 0x2710, or 10000. Each byte is
    // widened before its shift, so the top one cannot overflow a signed int.
    uint32_t length = uint32_t(prefix[4]) | uint32_t(prefix[5]) << 8 | uint32_t(prefix[6]) << 16 |
                      uint32_t(prefix[7]) << 24;
    // The loader reads the length as signed and refuses one shorter than the prefix.
    if (length < uint32_t(MOVIE_PREFIX_LENGTH) || length > uint32_t(INT32_MAX)) return false;
    declared = int64_t(length);
    return true;
}

// With a budget of 100, 60 in use and 20 released, 40 are kept and a movie of up to 60 fits.
// Negative arguments count as 0.
bool FitsMemoryBudget(int64_t declared, int64_t released) {
    uint64_t budget = MemoryBudget(), inUse = PlatformBytesInUse();
    uint64_t given = uint64_t(std::max<int64_t>(0, released));
    uint64_t kept = inUse > given ? inUse - given : 0;
    // The first test must come first: the numbers are unsigned, and budget - kept would wrap to a
    // huge value if more than the budget were kept.
    return kept <= budget && uint64_t(std::max<int64_t>(0, declared)) <= budget - kept;
}

MovieFileCheck CheckMovieFile(const std::string& path) {
    MovieFileCheck check;
    // Non-blocking, so that a FIFO cannot hold the open.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        check.kind = MovieFileCheck::Kind::UNREADABLE;
        check.reason = std::strerror(errno);
        return check;
    }
    // Zeroed so that after a failed fstat the mode reads as no type at all, and the S_ISDIR test
    // below is still defined.
    struct stat info {};
    uint8_t prefix[MOVIE_PREFIX_LENGTH] = {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        check.kind = MovieFileCheck::Kind::UNREADABLE;
        check.reason = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    } else if (ssize_t got = ReadPrefix(fd, prefix, sizeof prefix); got < 0) {
        check.kind = MovieFileCheck::Kind::UNREADABLE;
        // errno is still the one from the failed read here; close comes later because it could
        // change it.
        check.reason = std::strerror(errno);
    } else if (got < MOVIE_PREFIX_LENGTH || !ReadMoviePrefix(prefix, check.declared)) {
        check.kind = MovieFileCheck::Kind::NOT_A_MOVIE;
    }
    close(fd);
    return check;
}

std::string CannotReadLine(const std::string& path, const std::string& reason) {
    return "cannot read " + path + ": " + reason;
}

std::string NotAMovieLine(const std::string& path) {
    return path + " is not a movie";
}

std::string TooLargeLine(const std::string& path) {
    return path + " is larger than the memory budget allows";
}

std::string TruncatedLine(const std::string& path, int64_t have, int64_t declared) {
    return path + " is truncated (" + std::to_string(have) + " of " + std::to_string(declared) +
           " bytes)";
}

std::string IncompleteLine(const std::string& path, int64_t have, int64_t declared) {
    return path + ": incomplete (" + std::to_string(have) + " of " + std::to_string(declared) +
           " bytes)";
}

// A loadable file has nothing to report and gives an empty line.
std::string CheckLine(const std::string& path, const MovieFileCheck& check) {
    switch (check.kind) {
        case MovieFileCheck::Kind::UNREADABLE:
            return CannotReadLine(path, check.reason);
        case MovieFileCheck::Kind::NOT_A_MOVIE:
            return NotAMovieLine(path);
        default:
            return {};
    }
}

}  // namespace qvz

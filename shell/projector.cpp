// Reading and writing projector payloads with validated trailers and atomic
// replacement of the target file.
#include "shell/projector.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "core/movie_root.h"

namespace qvz {

namespace {

// Finds, loads and writes projectors: a copy of the player program, then the movie's bytes, then a
// trailer with a magic number and the movie's length, both 32-bit little-endian. Reading starts at
// the trailer and works back to the movie's offset, which is also the size of the bare program.
// Writing uses that to strip an old movie from the program, then builds the new file under a
// temporary name and renames it over the target once it is complete.
uint32_t Little32(const uint8_t* p) {
    // Widening comes before the shift: a last byte of 0x80 or more, shifted by 24 as an int, would
    // not fit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLittle32(uint8_t* p, uint32_t v) {
    // The inverse of Little32: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Works by offset and leaves the descriptor's position alone. End of file before `count` bytes is
// a failure.
bool ReadFully(int fd, uint64_t offset, uint8_t* out, size_t count) {
    while (count > 0) {
        ssize_t n = pread(fd, out, count, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n, offset += uint64_t(n), count -= size_t(n);
    }
    return true;
}

// write may take only part of the bytes, so the rest is offered again. It moves the file position,
// so successive calls append.
bool WriteFully(int fd, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n, count -= size_t(n);
    }
    return true;
}

// "movie" gives ".", "/movie" gives "/", and "/a/movie" gives "/a".
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Copies the first `length` bytes of `from` to `to`.
bool CopyPrefix(int from, int to, uint64_t length) {
    std::vector<uint8_t> piece(65536);
    for (uint64_t at = 0; at < length;) {
        // A length of 70000 is copied as 65536 and then 4464 bytes.
        size_t want = size_t(std::min<uint64_t>(piece.size(), length - at));
        if (!ReadFully(from, at, piece.data(), want) || !WriteFully(to, piece.data(), want))
            return false;
        at += want;
    }
    return true;
}

}  // namespace

ProjectorPayload FindProjectorPayload(int fd) {
    ProjectorPayload payload;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return payload;
    uint64_t size = uint64_t(info.st_size);
    // Keeps the subtractions of the trailer size below from wrapping on a tiny file.
    if (size < PROJECTOR_TRAILER_BYTES * 2) return payload;
    uint8_t trailer[PROJECTOR_TRAILER_BYTES];
    if (!ReadFully(fd, size - PROJECTOR_TRAILER_BYTES, trailer, sizeof trailer)) return payload;
    if (Little32(trailer) != PROJECTOR_MAGIC) return payload;
    uint64_t length = Little32(trailer + 4);
    // The length comes from the file, so it is bounded before use; a larger one would wrap the
    // offset. A 5000-byte program with a 300-byte movie gives offset 5000.
    if (length < 8 || length > size - PROJECTOR_TRAILER_BYTES) return payload;
    payload.found = true;
    payload.length = length;
    payload.offset = size - PROJECTOR_TRAILER_BYTES - length;
    return payload;
}

// The buffer is reused, so `piece` must not keep the pointer. On a failed read the earlier pieces
// have already been handed over.
bool ForEachPayloadPiece(int fd, const ProjectorPayload& payload,
                         const std::function<void(const uint8_t*, size_t)>& piece) {
    uint8_t bytes[PROJECTOR_PIECE_BYTES];
    for (uint64_t at = 0; at < payload.length;) {
        size_t want = size_t(std::min<uint64_t>(sizeof bytes, payload.length - at));
        if (!ReadFully(fd, payload.offset + at, bytes, want)) return false;
        piece(bytes, want);
        at += want;
    }
    return true;
}

bool LoadProjectorPayload(int fd, const ProjectorPayload& payload, MovieRoot& movie) {
    bool complete = ForEachPayloadPiece(
        fd, payload, [&](const uint8_t* bytes, size_t length) { movie.PushBytes(bytes, length); });
    // Both calls follow a failed read too, and FinishLoad is then told that the movie is
    // incomplete. payload.found is not looked at here, so the caller has to check it.
    movie.CheckFirstFrame();
    movie.FinishLoad(complete);
    return complete;
}

bool WriteProjectorFile(const std::string& programPath, const uint8_t* movie, size_t length,
                        const std::string& targetPath, std::string& error) {
    // The trailer stores the length in 32 bits, and FindProjectorPayload rejects anything under 8.
    if (length < 8 || length > UINT32_MAX) {
        error = "the movie cannot be written into a projector";
        return false;
    }
    int program = open(programPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (program < 0 || fstat(program, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (program >= 0) close(program);
        error = "cannot read the player program";
        return false;
    }
    ProjectorPayload old = FindProjectorPayload(program);
    // If the program is itself a projector, only its bare program part is copied, so movies do not
    // pile up.
    uint64_t programBytes = old.found ? old.offset : uint64_t(info.st_size);

    // The temporary file lies in the target's folder because rename cannot cross file systems.
    std::string temporary = FolderOf(targetPath) + "/.qvz-projector-XXXXXX";
    // mkostemp writes the chosen name over the X's, so it needs a writable, zero-terminated copy.
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    int out = mkostemp(name.data(), O_CLOEXEC);
    if (out < 0) {
        close(program);
        error = "cannot create a file beside " + targetPath;
        return false;
    }
    uint8_t trailer[PROJECTOR_TRAILER_BYTES];
    PutLittle32(trailer, PROJECTOR_MAGIC);
    PutLittle32(trailer + 4, uint32_t(length));
    // The first failure skips the remaining steps. mkostemp creates a file only its owner can read
    // and write, so the program's mode, with its execute bits, is copied; fsync puts the data on
    // disk before the rename exposes it.
    bool ok = CopyPrefix(program, out, programBytes) && WriteFully(out, movie, length) &&
              WriteFully(out, trailer, sizeof trailer) &&
              fchmod(out, info.st_mode & 07777) == 0 && fsync(out) == 0;
    // close stands first so that it runs even after a failure; its own error also prevents the
    // rename.
    ok = close(out) == 0 && ok;
    close(program);
    if (ok && rename(name.data(), targetPath.c_str()) == 0) return true;
    // Up to here the target has not been touched; only the temporary file has to go.
    unlink(name.data());
    error = "cannot write " + targetPath + ": " + std::strerror(errno ? errno : EIO);
    return false;
}

bool WriteProjector(const MovieRoot& movie, const std::string& programPath,
                    const std::string& targetPath, std::string& error) {
    // Completeness matters because declaredLength bytes are then read from the movie's buffer.
    if (movie.IsTextDownload() || movie.loadStatus != LOAD_OK || !movie.IsComplete()) {
        error = "only a completely loaded movie can be saved as a projector";
        return false;
    }
    return WriteProjectorFile(programPath, movie.buffer, size_t(movie.declaredLength), targetPath,
                              error);
}

std::string OwnProgramPath() {
    std::vector<char> path(PATH_MAX + 1);
    ssize_t n = readlink("/proc/self/exe", path.data(), PATH_MAX);
    if (n <= 0) return std::string();
    // readlink adds no terminating zero, so the string is built from the returned count.
    return std::string(path.data(), size_t(n));
}

}  // namespace qvz

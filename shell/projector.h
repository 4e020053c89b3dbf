// Projectors: the player program with a movie appended and an 8-byte trailer
// (0xFA123456, then the movie length L, both little-endian). A trailer counts
// only when 8 <= L <= file size - 8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qvz {

struct MovieRoot;

constexpr uint32_t PROJECTOR_MAGIC = 0xFA123456;
constexpr size_t PROJECTOR_TRAILER_BYTES = 8;
constexpr size_t PROJECTOR_PIECE_BYTES = 1024;

struct ProjectorPayload {
    bool found = false;
    uint64_t offset = 0;  // where the movie starts
    uint64_t length = 0;  // L
};

// Looks for a valid trailer at the end of an open file.
ProjectorPayload FindProjectorPayload(int fd);

// Reads the payload in 1024-byte pieces (the last one shorter) and hands
// each to `piece`; false on a short read.
bool ForEachPayloadPiece(int fd, const ProjectorPayload& payload,
                         const std::function<void(const uint8_t*, size_t)>& piece);

// Pushes the payload into `movie` in 1024-byte pieces, then CheckFirstFrame
// and FinishLoad. A short read finishes the load as failed; returns success.
bool LoadProjectorPayload(int fd, const ProjectorPayload& payload, MovieRoot& movie);

// Writes `program` without any earlier payload, then the movie and the
// trailer, to `target`: through a temporary file in the target's folder that
// replaces the target only when everything was written, keeping the
// program's permission bits. Nothing is left behind on failure.
bool WriteProjectorFile(const std::string& programPath, const uint8_t* movie, size_t length,
                        const std::string& targetPath, std::string& error);

// The same for a loaded movie; only a complete movie can be written.
bool WriteProjector(const MovieRoot& movie, const std::string& programPath,
                    const std::string& targetPath, std::string& error);

// The running program's own file.
std::string OwnProgramPath();

}  // namespace qvz

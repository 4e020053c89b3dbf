// Local files as a source of movie and text bytes: only regular files are
// read (a FIFO or a device could block the player or never end), in pieces
// of 65536 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qvz {

constexpr size_t LOCAL_PIECE_BYTES = 65536;

enum class FeedResult { NOT_OPENED, DONE, READ_FAILED };

// Opens `path` for reading when it is a regular file; -1 otherwise.
int OpenRegularFile(const std::string& path);

// Hands every piece of the file to `piece`, in order.
FeedResult FeedLocalFile(const std::string& path,
                         const std::function<void(const uint8_t*, size_t)>& piece);

}  // namespace qvz

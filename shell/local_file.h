// Local files as a source of movie and text bytes: only regular files are
// read (a FIFO or a device could block the player or never end), in pieces
// of 65536 bytes. A movie's own loads are confined to its folder and below:
// the path is opened beneath a descriptor of that folder, so no `..`,
// absolute link or /proc link can lead out of it.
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

// Opens the regular file at `path` when it lies in `folder` or below once
// every link is resolved; -1 otherwise. `path` is absolute and must begin
// with `folder` as text.
int OpenConfinedFile(const std::string& folder, const std::string& path);

// Opens `relative` beneath the open folder `folder`: the kernel's confined
// resolution where there is one, else OpenBeneathByWalk. -1 when refused.
int OpenBeneath(int folder, const std::string& relative);
// The walk used without the kernel's confined resolution: every component
// is opened with O_NOFOLLOW, so it follows no link at all, and `..` is
// refused. Exposed for tests.
int OpenBeneathByWalk(int folder, const std::string& relative);

// Hands every piece of the file to `piece`, in order.
FeedResult FeedLocalFile(const std::string& path,
                         const std::function<void(const uint8_t*, size_t)>& piece);

}  // namespace qvz

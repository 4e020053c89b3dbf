// Decoding of bitmap character records into BitmapImages: the three JPEG
// forms through the JPEG decoder, the JPEG-with-alpha mask and the two
// lossless forms through zlib. Every read is bounded by the record's end.
#pragma once

#include <cstdint>

#include "render/bitmap_image.h"

namespace qvz {

struct JpegDecoder;

// What the decoder needs of a bitmap definition: the bytes from which the
// record header is read, the offsets of that header and of the end of the
// bytes held, and the movie's shared encoding tables (null when none).
struct BitmapDefinitionView {
    const uint8_t* data = nullptr;
    int32_t recordStart = 0;
    int32_t limit = 0;
    JpegDecoder* sharedTables = nullptr;
};

// Leaves an image that already has pixels alone; otherwise decodes the
// record into `image`, which ends decoded or empty. Returns whether it holds
// pixels afterwards.
bool DecodeBitmap(const BitmapDefinitionView& definition, BitmapImage& image);

// A zlib stream may expand at most this much (deflate's own limit, with
// room for the stream's framing); a lossless record that claims more pixel
// bytes than its data could produce is refused before allocating.
constexpr int64_t MAX_INFLATE_RATIO = 1032;

}  // namespace qvz

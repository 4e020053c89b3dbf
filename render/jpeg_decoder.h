// A JPEG decompressor over a bounded byte range of a movie record. Errors
// inside the JPEG library leave the decoder by a long jump and abort the
// decompression; the source never runs dry (past its bytes it supplies an
// end-of-image marker), so corrupt or short data can only fail cleanly.
#pragma once

#include <cstdint>

#include "render/bitmap_image.h"

namespace qvz {

struct JpegDecoder;

// Decoded images may hold at most this many pixels per byte of JPEG data;
// beyond it a tiny record could claim a huge image and make the decoder fill
// it from nothing.
constexpr int64_t MAX_JPEG_PIXELS_PER_BYTE = 1024;

// A decoder of its own (AllocBlock), or null when memory is exhausted.
JpegDecoder* CreateJpegDecoder();
void DestroyJpegDecoder(JpegDecoder* decoder);

// Reads an abbreviated stream that holds only encoding tables; they stay in
// the decoder for later images. False when the stream is not read.
bool JpegReadTables(JpegDecoder* decoder, const uint8_t* data, int32_t length);

// Decodes one JPEG stream (with or without its own tables) into a format-5
// image, opaque. False, with the image left empty, on any failure.
bool JpegDecodeImage(JpegDecoder* decoder, const uint8_t* data, int32_t length,
                     BitmapImage& image);

// The movie's shared encoding tables (the first tables record of a movie):
// a decoder that has read `body` as a table-only stream, or null when memory
// is exhausted. A stream that fails to read still gives a decoder, so later
// images that carry their own tables decode.
JpegDecoder* CreateSharedJpegTables(const uint8_t* body, int32_t length);

}  // namespace qvz

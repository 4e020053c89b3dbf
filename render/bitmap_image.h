// The decoded form of a bitmap character: pixels in one of the six image
// formats, an optional 256-entry colour table, and the use count of the fills
// that paint from it. Invariant: either pixels is null (an empty image with
// width and height 0) or it holds height * rowStride bytes, each decoded or
// zero, and both sides lie in 1..MAX_IMAGE_SIDE.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvz {

enum ImageFormat : int32_t {
    IMAGE_INDEX1 = 0,  // 1 bit palette index, most significant bit first
    IMAGE_INDEX2 = 1,  // 2 bits, first pixel in the top bits
    IMAGE_INDEX4 = 2,  // 4 bits, first pixel in the top bits
    IMAGE_INDEX8 = 3,  // 8 bits palette index
    IMAGE_RGB555 = 4,  // red bits 10-14, green 5-9, blue 0-4; opaque
    IMAGE_BGRA32 = 5,  // blue, green, red, alpha bytes, premultiplied
};

// Longest side accepted from a file; 16384 x 16384 x 4 bytes is the whole
// default memory budget, so nothing larger could be held anyway.
constexpr int32_t MAX_IMAGE_SIDE = 16384;

// Colour table entries are blue | green << 8 | red << 16 | alpha << 24.
// Always 256 entries so that any index byte finds one; unused ones are 0.
struct BitmapColorTable {
    uint32_t count = 0;
    uint32_t entries[256] = {};
};

struct BitmapImage {
    uint8_t* pixels = nullptr;
    BitmapColorTable* colorTable = nullptr;
    int32_t format = IMAGE_BGRA32;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowStride = 0;
    int32_t useCount = 0;
    bool hasAlpha = false;

    bool IsEmpty() const { return pixels == nullptr; }
};

// Bytes per row, padded to a multiple of 4; 0 for an unknown format or a
// width outside 1..MAX_IMAGE_SIDE.
int32_t ImageRowStride(int32_t format, int32_t width);

// Frees whatever `image` holds and allocates a zero-filled image; a palette
// format also gets a zero-filled colour table. Returns false, leaving the
// image empty, for bad sides or formats or when the memory budget refuses.
// A caller that writes every row itself may skip the zero fill.
bool CreateBitmapImage(BitmapImage& image, int32_t format, int32_t width, int32_t height,
                       bool zeroFill = true);

// Frees pixels and colour table; the use count is kept.
void ReleaseBitmapImage(BitmapImage& image);

constexpr uint32_t PackBGRA(uint32_t blue, uint32_t green, uint32_t red, uint32_t alpha) {
    return (blue & 0xFF) | (green & 0xFF) << 8 | (red & 0xFF) << 16 | (alpha & 0xFF) << 24;
}

// 5-bit channel to 8 bits: 0 -> 0, 31 -> 255, the top bits repeated below.
extern const uint8_t EXPAND_5_TO_8[32];

}  // namespace qvz

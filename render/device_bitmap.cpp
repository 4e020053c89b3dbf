// DeviceBitmap storage: one AllocBlock'd block of stride * height bytes.
#include "render/device_bitmap.h"

#include <cstring>

#include "geom/pool.h"

namespace qvz {

DeviceBitmap::~DeviceBitmap() { ReleaseDeviceBitmap(*this); }

int32_t BitsPerPixelOf(int32_t format) {
    static const int32_t bits[DEVICE_FORMAT_COUNT] = {1, 2, 4, 8, 16, 16, 24, 32, 32};
    return format >= 0 && format < DEVICE_FORMAT_COUNT ? bits[format] : 0;
}

int32_t RowStride(int32_t width, int32_t bitsPerPixel) {
    int64_t bytes = ((int64_t(width) * bitsPerPixel + 31) >> 3) & ~int64_t(3);
    return bytes > 0 && bytes <= INT32_MAX ? int32_t(bytes) : 0;
}

bool CreateDeviceBitmap(DeviceBitmap& bitmap, int32_t format, int32_t width, int32_t height,
                        bool bottomUp) {
    ReleaseDeviceBitmap(bitmap);
    if (format != FORMAT_32 && format != FORMAT_32_ALT) return false;
    if (width <= 0 || height <= 0) return false;
    int32_t stride = RowStride(width, 32);
    if (stride == 0) return false;
    size_t size = size_t(stride) * size_t(height);
    auto* bits = static_cast<uint8_t*>(AllocBlock(size));
    if (!bits) return false;
    std::memset(bits, 0, size);
    bitmap.bottomUp = bottomUp;
    bitmap.format = uint8_t(format);
    bitmap.bitsPerPixel = 32;
    bitmap.bits = bits;
    bitmap.stride = stride;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.xOffset = 0;
    bitmap.borrowed = false;
    return true;
}

bool CreateWithDepth(DeviceBitmap& bitmap, int32_t bits, PaletteRecord* palette, int32_t width,
                     int32_t height, bool bottomUp) {
    if (bits != 32 || palette) {
        ReleaseDeviceBitmap(bitmap);
        return false;
    }
    return CreateDeviceBitmap(bitmap, FORMAT_32, width, height, bottomUp);
}

void ReleaseDeviceBitmap(DeviceBitmap& bitmap) {
    if (bitmap.bits && !bitmap.borrowed) FreeBlock(bitmap.bits);
    bitmap.bits = nullptr;
    bitmap.width = bitmap.height = bitmap.stride = 0;
    bitmap.palette = nullptr;
}

uint8_t* RowAt(const DeviceBitmap& bitmap, int32_t y) {
    int32_t index = bitmap.bottomUp ? bitmap.height - 1 - y : y;
    return bitmap.bits + ptrdiff_t(index) * bitmap.stride;
}

uint32_t PixelAt(const DeviceBitmap& bitmap, int32_t x, int32_t y) {
    const uint8_t* p = RowAt(bitmap, y) + 4 * ptrdiff_t(x);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace qvz

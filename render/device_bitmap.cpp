// DeviceBitmap storage: one AllocBlock'd block of stride * height bytes,
// and the palette reference of the palette formats.
#include "render/device_bitmap.h"

#include <cstring>

#include "geom/pool.h"
#include "render/palette_record.h"

namespace qvz {

DeviceBitmap::~DeviceBitmap() { ReleaseDeviceBitmap(*this); }

// A result of 0 marks an unknown format, and CreateDeviceBitmap relies on it to reject the
// request.
int32_t BitsPerPixelOf(int32_t format) {
    static const int32_t bits[DEVICE_FORMAT_COUNT] = {1, 2, 4, 8, 16, 16, 24, 32, 32};
    return format >= 0 && format < DEVICE_FORMAT_COUNT ? bits[format] : 0;
}

int32_t RowStride(int32_t width, int32_t bitsPerPixel) {
    // Rows are padded to 4 bytes: 10 pixels of 24 bits give (240 + 31) >> 3 = 33, masked to 32
    // bytes. The 64-bit product lets the range check below see sizes beyond 32 bits.
    int64_t bytes = ((int64_t(width) * bitsPerPixel + 31) >> 3) & ~int64_t(3);
    return bytes > 0 && bytes <= INT32_MAX ? int32_t(bytes) : 0;
}

bool CreateDeviceBitmap(DeviceBitmap& bitmap, int32_t format, int32_t width, int32_t height,
                        bool bottomUp, PaletteRecord* palette) {
    // Releasing first means that each failure return below leaves an empty bitmap, since the
    // fields are set only once the allocation has succeeded.
    ReleaseDeviceBitmap(bitmap);
    int32_t bitsPerPixel = BitsPerPixelOf(format);
    if (bitsPerPixel == 0 || width <= 0 || height <= 0) return false;
    bool indexed = format <= FORMAT_INDEX8;
    if (indexed && !palette) return false;
    int32_t stride = RowStride(width, bitsPerPixel);
    if (stride == 0) return false;
    size_t size = size_t(stride) * size_t(height);
    auto* bits = static_cast<uint8_t*>(AllocBlock(size));
    if (!bits) return false;
    std::memset(bits, 0, size);
    bitmap.bottomUp = bottomUp;
    bitmap.format = uint8_t(format);
    bitmap.bitsPerPixel = uint8_t(bitsPerPixel);
    bitmap.bits = bits;
    bitmap.stride = stride;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.xOffset = 0;
    bitmap.borrowed = false;
    if (indexed) {
        RetainPaletteRecord(palette);
        bitmap.palette = palette;
    }
    return true;
}

// Maps a depth to a format number. There is no case for 2 bits, so that depth fails like an
// unknown one, with the bitmap released.
bool CreateWithDepth(DeviceBitmap& bitmap, int32_t bits, PaletteRecord* palette, int32_t width,
                     int32_t height, bool bottomUp) {
    int32_t format;
    switch (bits) {
    case 1: format = 0; break;
    case 4: format = 2; break;
    case 8: format = 3; break;
    case 16: format = 4; break;
    case 24: format = 6; break;
    case 32: format = 7; break;
    default:
        ReleaseDeviceBitmap(bitmap);
        return false;
    }
    // Direct-colour formats need no palette, and a palette given by the caller is used as it is;
    // only an indexed depth without one goes on to build the default colours.
    if (format > FORMAT_INDEX8 || palette) {
        return CreateDeviceBitmap(bitmap, format, width, height, bottomUp, palette);
    }
    uint32_t colors[256];
    uint32_t count = DefaultPaletteColors(bits, colors);
    PaletteRecord* own = AcquirePaletteRecord(colors, count);
    bool made = own && CreateDeviceBitmap(bitmap, format, width, height, bottomUp, own);
    ReleasePaletteRecord(own);  // the bitmap holds its own reference
    return made;
}

// Clearing the pointers makes a second call harmless, which matters because creation and the
// destructor both call this. The borrowed flag is left as it was; CreateDeviceBitmap resets it.
void ReleaseDeviceBitmap(DeviceBitmap& bitmap) {
    if (bitmap.bits && !bitmap.borrowed) FreeBlock(bitmap.bits);
    ReleasePaletteRecord(bitmap.palette);
    bitmap.bits = nullptr;
    bitmap.width = bitmap.height = bitmap.stride = 0;
    bitmap.palette = nullptr;
}

uint8_t* RowAt(const DeviceBitmap& bitmap, int32_t y) {
    // In a bottom-up bitmap the top row is stored last: with height 5, y = 0 is row 4 in memory. y
    // is not range-checked.
    int32_t index = bitmap.bottomUp ? bitmap.height - 1 - y : y;
    return bitmap.bits + ptrdiff_t(index) * bitmap.stride;
}

uint32_t PixelAt(const DeviceBitmap& bitmap, int32_t x, int32_t y) {
    // The step of 4 bytes ties this to the 32-bit formats. xOffset is not added, so x is a plain
    // column of the stored row.
    const uint8_t* p = RowAt(bitmap, y) + 4 * ptrdiff_t(x);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace qvz

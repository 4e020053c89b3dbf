// DeviceBitmap: the off-screen pixels the rasterizer writes, in one of the
// nine destination formats (render/bitmap_pixel_formats.h). A bitmap in a
// palette format (0-3) always holds one reference to its PaletteRecord.
#pragma once

#include <cstdint>

namespace qvz {

class Rasterizer;
struct PaletteRecord;

constexpr int32_t FORMAT_INDEX8 = 3;  // formats 0-3 hold palette indices
constexpr int32_t FORMAT_32 = 7;
constexpr int32_t FORMAT_32_ALT = 8;
constexpr int32_t DEVICE_FORMAT_COUNT = 9;

struct DeviceBitmap {
    bool bottomUp = false;
    uint8_t format = FORMAT_32;
    uint8_t bitsPerPixel = 32;
    uint8_t* bits = nullptr;
    int32_t stride = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t xOffset = 0;
    PaletteRecord* palette = nullptr;
    // The pixels belong to someone else and are not released.
    bool borrowed = false;

    DeviceBitmap() = default;
    DeviceBitmap(const DeviceBitmap&) = delete;
    DeviceBitmap& operator=(const DeviceBitmap&) = delete;
    ~DeviceBitmap();
};

int32_t BitsPerPixelOf(int32_t format);
// ((width * bits + 31) >> 3) rounded down to a multiple of 4; 0 on overflow.
int32_t RowStride(int32_t width, int32_t bitsPerPixel);

// Makes zeroed pixels of `format` (0-8). Palette formats need `palette`, of
// which the bitmap takes a reference of its own; other formats ignore it.
// False, with the bitmap released, for unknown formats, a palette format
// without a palette, bad sizes or exhausted memory.
bool CreateDeviceBitmap(DeviceBitmap& bitmap, int32_t format, int32_t width, int32_t height,
                        bool bottomUp, PaletteRecord* palette = nullptr);
// For printing: 1, 4, 8, 16, 24 or 32 bits make formats 0, 2, 3, 4, 6, 7.
// Without a palette, 1 bit gets black and white, 4 bits 16 greys and 8 bits
// the 216-colour cube.
bool CreateWithDepth(DeviceBitmap& bitmap, int32_t bits, PaletteRecord* palette, int32_t width,
                     int32_t height, bool bottomUp);
// Frees the pixels (unless borrowed) and drops the palette reference.
void ReleaseDeviceBitmap(DeviceBitmap& bitmap);

// Pixel (x, y) of a 32-bit bitmap as blue | green << 8 | red << 16 | alpha << 24,
// with y counted from the top whatever the row order.
uint32_t PixelAt(const DeviceBitmap& bitmap, int32_t x, int32_t y);
uint8_t* RowAt(const DeviceBitmap& bitmap, int32_t y);

}  // namespace qvz

// DeviceBitmap: the off-screen pixels the rasterizer writes, and the table of
// per-format span callbacks. This build holds the 32-bit formats 7 and 8
// (bytes blue, green, red, alpha); the table has no entry for the others.
#pragma once

#include <cstdint>

namespace qvz {

class Rasterizer;
struct PaletteRecord;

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

// Makes zeroed pixels of `format` (7 or 8 here). False, with the bitmap
// released, for other formats, bad sizes or exhausted memory.
bool CreateDeviceBitmap(DeviceBitmap& bitmap, int32_t format, int32_t width, int32_t height,
                        bool bottomUp);
// Depth 32 maps to format 7; other depths come with the palette formats.
bool CreateWithDepth(DeviceBitmap& bitmap, int32_t bits, PaletteRecord* palette, int32_t width,
                     int32_t height, bool bottomUp);
void ReleaseDeviceBitmap(DeviceBitmap& bitmap);

// Pixel (x, y) of a 32-bit bitmap as blue | green << 8 | red << 16 | alpha << 24,
// with y counted from the top whatever the row order.
uint32_t PixelAt(const DeviceBitmap& bitmap, int32_t x, int32_t y);
uint8_t* RowAt(const DeviceBitmap& bitmap, int32_t y);

}  // namespace qvz

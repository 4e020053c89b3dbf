// Span readers and writers of the nine destination formats: a table of small
// functions per format that convert between span pixels (premultiplied
// 16-bit lanes blue, green, red, alpha) and one destination row. Writers
// clamp every lane to 255 first, so lanes accumulated past it pack the same
// as in the vector writers.
#pragma once

#include <cstdint>

#include "geom/types.h"
#include "render/dither.h"

namespace qvz {

struct PaletteRecord;

enum DeviceFormat : int32_t {
    DEVICE_INDEX1 = 0,
    DEVICE_INDEX2 = 1,
    DEVICE_INDEX4 = 2,
    DEVICE_INDEX8 = 3,
    DEVICE_RGB555 = 4,
    DEVICE_RGB565 = 5,
    DEVICE_BGR24 = 6,
    DEVICE_BGRA32 = 7,
    DEVICE_BGRA32_PRINT = 8,  // same callbacks as 7; never a window bitmap
    PIXEL_FORMAT_COUNT = 9,
};

// One destination row as the span callbacks see it: x in the callbacks is a
// column of the rasterizer's row, x + xOffset the pixel column in the row.
struct SpanTarget {
    uint8_t* row = nullptr;
    int32_t xOffset = 0;
    int32_t pixelRow = 0;  // for the dither matrices
    const PaletteRecord* palette = nullptr;  // palette formats
    int32_t spanMode = 1;  // selects COLOR_TO_INDEX
    ErrorDiffusionRows* diffusion = nullptr;
};

using PixelSpanReadFn = void (*)(const SpanTarget& target, int32_t x0, int32_t x1, RenderColor* span);
using PixelSpanWriteFn = void (*)(const SpanTarget& target, int32_t x0, int32_t x1, const RenderColor* span);

struct PixelFormatOps {
    int32_t bitsPerPixel;
    PixelSpanReadFn read;
    PixelSpanWriteFn write;
};

extern const PixelFormatOps PIXEL_FORMATS[PIXEL_FORMAT_COUNT];

// Palette formats: the span's indices through the target's span mode.
void ColorToIndex(const SpanTarget& target, int32_t x0, int32_t x1, const RenderColor* span, uint8_t* indices);

// Bytes per row of a device bitmap: ((width * bits + 31) >> 3) & ~3.
int64_t DeviceRowStride(int32_t format, int32_t width);

// 16-bit packing of one colour with dither threshold t (0..7).
constexpr uint16_t Pack555(uint32_t red, uint32_t green, uint32_t blue, uint32_t t) {
    auto five = [](uint32_t c, uint32_t add) { return (c + add > 255 ? 255 : c + add) >> 3; };
    return uint16_t(five(red, t) << 10 | five(green, t) << 5 | five(blue, t));
}
constexpr uint16_t Pack565(uint32_t red, uint32_t green, uint32_t blue, uint32_t t) {
    auto bits = [](uint32_t c, uint32_t add, uint32_t shift) { return (c + add > 255 ? 255 : c + add) >> shift; };
    return uint16_t(bits(red, t, 3) << 11 | bits(green, t >> 1, 2) << 5 | bits(blue, t, 3));
}

}  // namespace qvz

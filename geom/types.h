// The value types of the geometry layer: 16.16 fixed-point numbers, points and
// rectangles in twips, affine matrices, colour transforms and the two colour
// forms. A Rect is empty exactly when xmin holds RECT_EMPTY.
#pragma once

#include <cstdint>

namespace qvz {

using Fixed = int32_t;

constexpr Fixed FIXED_ONE = 0x10000;
constexpr int32_t RECT_EMPTY = INT32_MIN;

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

struct Rect {
    int32_t xmin = RECT_EMPTY;
    int32_t xmax = RECT_EMPTY;
    int32_t ymin = RECT_EMPTY;
    int32_t ymax = RECT_EMPTY;

    bool IsEmpty() const { return xmin == RECT_EMPTY; }
};

struct Matrix {
    Fixed a = FIXED_ONE;
    Fixed b = 0;
    Fixed c = 0;
    Fixed d = FIXED_ONE;
    int32_t tx = 0;
    int32_t ty = 0;

    bool operator==(const Matrix&) const = default;
};

// Flags: bit 0 when a multiply term differs from 256, bit 1 when an add term
// differs from 0. Multiply terms are in 1/256.
constexpr uint32_t CXFORM_HAS_MULTIPLY = 0x1;
constexpr uint32_t CXFORM_HAS_ADD = 0x2;

struct ColorTransform {
    uint32_t flags = 0;
    int16_t alphaMul = 256;
    int16_t alphaAdd = 0;
    int16_t redMul = 256;
    int16_t redAdd = 0;
    int16_t greenMul = 256;
    int16_t greenAdd = 0;
    int16_t blueMul = 256;
    int16_t blueAdd = 0;

    // Every field, the flags included.
    bool operator==(const ColorTransform&) const = default;
};

// Packed as red | green<<8 | blue<<16 | alpha<<24.
using RGBA = uint32_t;

constexpr RGBA PackRGBA(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    return (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16 | (alpha & 0xFF) << 24;
}
constexpr uint32_t RedOf(RGBA c) { return c & 0xFF; }
constexpr uint32_t GreenOf(RGBA c) { return (c >> 8) & 0xFF; }
constexpr uint32_t BlueOf(RGBA c) { return (c >> 16) & 0xFF; }
constexpr uint32_t AlphaOf(RGBA c) { return c >> 24; }

// The renderer's colour: four 16-bit channels in memory order blue, green,
// red, alpha, each 0..255; premultiplied where the shape parser says so.
struct RenderColor {
    uint16_t blue = 0;
    uint16_t green = 0;
    uint16_t red = 0;
    uint16_t alpha = 0;
};

}  // namespace qvz

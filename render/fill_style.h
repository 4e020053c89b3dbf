// The renderer's shared records: FillStyle (one paint source of a render
// object), LineStyle, CurveSegment (one outline piece in device units) and
// RenderObject (the edge and fill lists cached for one drawn instance).
#pragma once

#include <cstdint>

#include "geom/types.h"
#include "render/dither_pattern.h"

namespace qvz {

class Rasterizer;
struct BitmapImage;
struct GradientRamp;
struct ColorLookupTable;
struct EdgeRecord;

// A span pixel: four 16-bit lanes blue, green, red, alpha, premultiplied.
using SpanPixel = RenderColor;

enum class FillKind : uint8_t { Solid = 0, Bitmap = 1, Gradient = 2, ClipMask = 3 };

constexpr int GRADIENT_SLOTS = 8;
constexpr uint16_t GRADIENT_LINEAR = 0x10;
constexpr uint16_t GRADIENT_RADIAL = 0x12;
// Pixel-cache key that no (row << 16 | x) of a real pixel produces.
constexpr uint32_t PIXEL_CACHE_EMPTY = 0x80008000u;

struct FillStyle;
using PaintDirectFn = void (*)(FillStyle& fill, int32_t x0, int32_t x1);
using CompositeSpanFn = void (*)(FillStyle& fill, int32_t x0, int32_t x1, SpanPixel* span);
using PixelColorFn = void (*)(FillStyle& fill, int32_t x, SpanPixel& out);

struct FillStyle {
    // The fields every crossing of the rasterizer reads come first, so that
    // they share a cache line or two.
    // Links of the rasterizer's active fill list (valid while activeCount
    // is non-zero).
    FillStyle* activeLink = nullptr;
    FillStyle* activePrev = nullptr;
    // Mask that clips this fill: null when unclipped, ClipRoot() above the
    // outermost mask.
    const FillStyle* clipRef = nullptr;
    // Low 16 bits: style number; high 16 bits: layer, stamped when queued.
    uint32_t id = 0;
    uint8_t transparent = 0;
    int8_t activeCount = 0;
    FillKind kind = FillKind::Solid;
    uint8_t prepared = 0;
    // Null for fills whose colour is the same at every pixel.
    PixelColorFn pixelColor = nullptr;
    // Solid: the paint colour (premultiplied when translucent). Gradient and
    // bitmap: opaque red, painted when the fill falls back to solid.
    RenderColor color;

    Rasterizer* owner = nullptr;
    FillStyle* next = nullptr;
    PaintDirectFn paintDirect = nullptr;
    CompositeSpanFn compositeSpan = nullptr;
    uint32_t cacheKey = PIXEL_CACHE_EMPTY;
    SpanPixel cachedColor;

    uint16_t fillType = 0;
    // The 32-bit destination pixel of a solid fill.
    uint32_t packedPixel = 0;
    // A solid fill's pixels in the other destination formats.
    PatternBlock pattern;

    struct {
        Matrix matrix;
        Matrix inverse;
        uint8_t count = 0;
        uint8_t ratios[GRADIENT_SLOTS] = {};
        RGBA colors[GRADIENT_SLOTS] = {};
        GradientRamp* ramp = nullptr;
    } gradient;

    struct {
        BitmapImage* image = nullptr;
        Matrix matrix;
        Matrix inverse;
        ColorTransform colorTransform;
        ColorLookupTable* lookup = nullptr;
    } bitmap;
};

// The clip reference of the outermost masks: always active.
const FillStyle* ClipRoot();

struct LineStyle {
    FillStyle* fill = nullptr;
    int32_t width = 0;  // device units
};

struct CurveSegment {
    Point start;
    Point control;
    Point end;
    bool straight = true;
};

struct RenderObject {
    EdgeRecord* edges = nullptr;
    FillStyle* fills = nullptr;
};

}  // namespace qvz

// Sampling bitmap images for bitmap fills: nearest and smoothed (bilinear)
// texel lookup, clipped fills that extend their border texels and tiled fills
// that repeat the image, colour lookup tables for colour transforms, and the
// direct samplers that write destination pixels without a span buffer.
// Texel positions are 16.16 and computed in 64 bits, so neither wide images
// nor far pixels overflow.
#pragma once

#include <cstdint>

#include "geom/types.h"
#include "render/bitmap_image.h"

namespace qvz {

struct SpanTarget;

// Bitmap fill type bits: clipped (else tiled), and smoothing forbidden.
constexpr uint32_t BITMAP_FILL_CLIPPED = 0x1;
constexpr uint32_t BITMAP_FILL_NO_SMOOTHING = 0x2;

// Per-channel tables of a colour transform: t[i] = clamp((add * 256 + i * mul)
// >> 8), alpha[0] forced to 0. With `premultiplied` set, colours are
// un-premultiplied before the lookup and premultiplied again after it.
struct ColorLookupTable {
    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
    uint8_t alpha[256];
    uint8_t premultiplied;
};

// `translucent`: the fill is translucent (its image has alpha, or the
// instance's transform makes it so).
void BuildColorLookupTable(const ColorTransform& transform, bool translucent, ColorLookupTable& table);
RenderColor LookupColor(const ColorLookupTable& table, RenderColor color);

// Bilinear weights by (fv * 8 + fu) for eighths fu, fv of a texel: texel,
// right, below, below-right; each row adds up to 8.
struct BilinearWeightTable {
    uint8_t w[64][4];
};
extern const BilinearWeightTable BILINEAR_WEIGHTS;

// What a prepared bitmap fill samples with.
struct BitmapSampling {
    const BitmapImage* image = nullptr;
    Matrix inverse;  // device pixel -> 16.16 texel: u = a*x + c*y + tx
    bool clipped = false;
    bool smooth = false;
    const ColorLookupTable* lookup = nullptr;  // none: no colour transform
};

// A 1:1 copy: |a| within 65521..65552 and b = c = 0.
bool IsOneToOneCopy(const Matrix& inverse);
// Smoothing needs the rasterizer's smoothing flag, a fill type that allows
// it, and a scale other than a 1:1 copy.
bool UsesSmoothing(bool rasterizerSmoothing, uint32_t fillType, const Matrix& inverse);

BitmapSampling MakeBitmapSampling(const BitmapImage& image, const Matrix& inverse, uint32_t fillType,
                                  bool rasterizerSmoothing, const ColorLookupTable* lookup);

// The texel at integer (u, v) clamped into the image, as a span pixel.
RenderColor SampleNearest(const BitmapImage& image, int32_t u, int32_t v);
// Bilinear at 16.16 (u, v); missing neighbours at the edges give their
// weight to the texels that exist.
RenderColor SampleSmooth(const BitmapImage& image, int64_t u, int64_t v);

// Span pixels for pixels x0..x1 - 1 of row y, lookup table applied.
void SampleBitmapSpan(const BitmapSampling& sampling, int32_t x0, int32_t x1, int32_t y, RenderColor* span);
// One pixel's colour: clamped for clipped fills, wrapped for tiled ones.
RenderColor BitmapPixelColor(const BitmapSampling& sampling, int32_t x, int32_t y);

// Writes nearest texels of x0..x1 - 1 straight into the target row.
using DirectSamplerFn = void (*)(const BitmapSampling& sampling, const SpanTarget& target, int32_t x0,
                                 int32_t x1, int32_t y);
// The direct sampler for (destination format, image format), or null when
// the pair has none or the fill must go through a span buffer (smoothing, a
// lookup table, or the 8-bit format in span mode 2).
DirectSamplerFn ChooseDirectSampler(const BitmapSampling& sampling, int32_t destinationFormat, int32_t spanMode);

}  // namespace qvz

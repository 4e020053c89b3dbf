// Bitmap samplers as tables of small template functions by image format,
// clipping and smoothing. Clipped fills clamp every texel index into the
// image (border texels extend outward); tiled fills wrap the texel position
// once per piece of the span, cutting the span where a position would leave
// the image, so no texel index is ever outside [0, width) x [0, height).
#include "render/bitmap_sampler.h"

#include <cstring>

#include "render/bitmap_pixel_formats.h"
#include "render/dither.h"
#include "render/palette_record.h"

namespace qvz {

namespace {

// The four area products add up to 64 and are rounded down to eighths. Rounding can miss the total
// of 8, so the largest weight takes the difference. For fu = fv = 2 the products 36, 12, 12, 4
// round to 5, 2, 2, 1, which is 10, so the 5 becomes 3.
constexpr BilinearWeightTable MakeBilinearWeights() {
    BilinearWeightTable table{};
    for (int fv = 0; fv < 8; ++fv)
        for (int fu = 0; fu < 8; ++fu) {
            int raw[4] = {(8 - fu) * (8 - fv), fu * (8 - fv), fv * (8 - fu), fu * fv};
            int sum = 0, largest = 0;
            for (int k = 0; k < 4; ++k) {
                raw[k] = (raw[k] + 4) / 8;
                sum += raw[k];
                if (raw[k] > raw[largest]) largest = k;
            }
            // Smooth divides by shifting right by 3, so a row that did not add up to 8 would
            // brighten or darken even a flat area of one colour.
            raw[largest] += 8 - sum;
            for (int k = 0; k < 4; ++k) table.w[fv * 8 + fu][k] = uint8_t(raw[k]);
        }
    return table;
}

}  // namespace

// Initialised at compile time, so samplers can use it even while other static objects are being
// constructed.
constinit const BilinearWeightTable BILINEAR_WEIGHTS = MakeBilinearWeights();

namespace {

RenderColor FromEntry(uint32_t e) {
    return {uint16_t(e & 0xFF), uint16_t(e >> 8 & 0xFF), uint16_t(e >> 16 & 0xFF), uint16_t(e >> 24)};
}

// Does no bounds check: x and y must already be inside the image, which callers ensure by clamping
// or wrapping. The format is a template argument, so the choice of branch costs nothing per texel.
template <int F>
RenderColor Texel(const BitmapImage& image, int64_t x, int64_t y) {
    const uint8_t* row = image.pixels + size_t(y) * size_t(image.rowStride);
    if constexpr (F <= IMAGE_INDEX8) {
        // Formats 0 to 3 hold 1, 2, 4 and 8 bits, hence the power of two. For F = 2, texel 3 is in
        // byte 1 at shift 8 - 4 * 2 = 0, the low nibble.
        constexpr int bits = 1 << F;
        constexpr int perByte = 8 / bits;
        uint32_t index = F == IMAGE_INDEX8
                             ? row[x]
                             : uint32_t(row[x / perByte] >> (8 - bits * (1 + x % perByte))) & ((1u << bits) - 1);
        return FromEntry(image.colorTable->entries[index]);
    } else if constexpr (F == IMAGE_RGB555) {
        uint16_t p;
        std::memcpy(&p, row + 2 * x, 2);
        // The format's spare top bit is ignored and the texel counts as opaque.
        return {EXPAND_5_TO_8[p & 31], EXPAND_5_TO_8[p >> 5 & 31], EXPAND_5_TO_8[p >> 10 & 31], 255};
    } else {
        const uint8_t* p = row + 4 * x;
        return {p[0], p[1], p[2], p[3]};
    }
}

// Needs a size of at least 1; for size 0 there is no valid index and the result would be -1.
int64_t Clamp(int64_t v, int32_t size) { return v < 0 ? 0 : (v >= size ? size - 1 : v); }

template <int F, bool CLIPPED>
RenderColor Nearest(const BitmapImage& image, int64_t u, int64_t v) {
    // The right shift rounds down, so a position just left of the image gives texel -1, which the
    // clamp then moves to 0.
    if constexpr (CLIPPED) return Texel<F>(image, Clamp(u >> 16, image.width), Clamp(v >> 16, image.height));
    return Texel<F>(image, u >> 16, v >> 16);
}

// Clipped: neighbours clamp, so a missing one's weight lands on the texel
// that exists. Tiled (position already wrapped): neighbours wrap around.
template <int F, bool CLIPPED>
RenderColor Smooth(const BitmapImage& image, int64_t u, int64_t v) {
    // The integer parts pick the upper left texel of the 2 x 2 group; the top three fraction bits
    // choose the weights further down.
    int64_t tx = u >> 16, ty = v >> 16;
    int64_t x0, x1, y0, y1;
    if constexpr (CLIPPED) {
        // At tx = -1 both columns become 0, and at the last column both become width - 1, so the
        // border colour extends outward without blending into anything.
        x0 = Clamp(tx, image.width);
        x1 = Clamp(tx + 1, image.width);
        y0 = Clamp(ty, image.height);
        y1 = Clamp(ty + 1, image.height);
    } else {
        x0 = tx;
        y0 = ty;
        // One comparison is enough because tx is already inside the image, so tx + 1 can exceed
        // the last column by one at most.
        x1 = tx + 1 == image.width ? 0 : tx + 1;
        y1 = ty + 1 == image.height ? 0 : ty + 1;
    }
    // A fraction of 0x4000, a quarter of a texel, gives eighth 2. Finer fraction bits are dropped.
    const uint8_t* w = BILINEAR_WEIGHTS.w[((v >> 13) & 7) * 8 + ((u >> 13) & 7)];
    RenderColor t[4] = {Texel<F>(image, x0, y0), Texel<F>(image, x1, y0), Texel<F>(image, x0, y1),
                        Texel<F>(image, x1, y1)};
    uint32_t lanes[4] = {};
    for (int k = 0; k < 4; ++k) {
        lanes[0] += w[k] * uint32_t(t[k].blue);
        lanes[1] += w[k] * uint32_t(t[k].green);
        lanes[2] += w[k] * uint32_t(t[k].red);
        lanes[3] += w[k] * uint32_t(t[k].alpha);
    }
    // Weights add up to 8 and texel lanes are at most 255, so each sum is at most 2040 and the
    // shifted result fits in a byte.
    return {uint16_t(lanes[0] >> 3), uint16_t(lanes[1] >> 3), uint16_t(lanes[2] >> 3), uint16_t(lanes[3] >> 3)};
}

// The % operator keeps the sign of the dividend, so negative positions need the correction: -1
// modulo 4 becomes 3. The size must be positive.
int64_t FloorMod(int64_t value, int64_t size) {
    int64_t r = value % size;
    return r < 0 ? r + size : r;
}

// Pixels, the current one included, before position p leaves [0, limit)
// stepping by dp; no cut for a zero step.
int64_t StepsInside(int64_t p, int64_t dp, int64_t limit) {
    if (dp > 0) return (limit - p + dp - 1) / dp;
    if (dp < 0) return p / -dp + 1;
    return INT64_MAX;
}

// Calls emit(i, u, v) for pixels x0 + i of row y with the 16.16 texel
// position: as mapped for clipped fills, wrapped into the image for tiled.
template <bool CLIPPED, class Emit>
void WalkTexels(const BitmapSampling& s, int32_t x0, int32_t x1, int32_t y, Emit emit) {
    const Matrix& m = s.inverse;
    int64_t du = m.a, dv = m.b;
    // Operands are widened before multiplying, so the products are formed in 64 bits. Along a row
    // only x changes, so afterwards each pixel just adds a and b.
    int64_t u = int64_t(m.a) * x0 + int64_t(m.c) * y + m.tx;
    int64_t v = int64_t(m.b) * x0 + int64_t(m.d) * y + m.ty;
    int32_t n = x1 - x0;
    if constexpr (CLIPPED) {
        for (int32_t i = 0; i < n; ++i, u += du, v += dv) emit(i, u, v);
    } else {
        int64_t width = int64_t(s.image->width) << 16, height = int64_t(s.image->height) << 16;
        // Each round wraps both coordinates, then runs until the first of them would leave the
        // image or the span ends. Since both are inside after wrapping, every round emits at least
        // one pixel and the loop ends. The image must not be empty, or FloorMod would divide by
        // zero.
        for (int32_t i = 0; i < n;) {
            u = FloorMod(u, width);
            v = FloorMod(v, height);
            int64_t count = n - i;
            int64_t cut = StepsInside(u, du, width);
            if (cut < count) count = cut;
            cut = StepsInside(v, dv, height);
            if (cut < count) count = cut;
            for (int64_t k = 0; k < count; ++k, ++i, u += du, v += dv) emit(i, u, v);
        }
    }
}

using SpanSamplerFn = void (*)(const BitmapSampling&, int32_t, int32_t, int32_t, RenderColor*);

// The output index is relative to x0, so span[0] receives pixel x0.
template <int F, bool CLIPPED, bool SMOOTH>
void SampleSpan(const BitmapSampling& s, int32_t x0, int32_t x1, int32_t y, RenderColor* span) {
    const BitmapImage& image = *s.image;
    WalkTexels<CLIPPED>(s, x0, x1, y, [&](int32_t i, int64_t u, int64_t v) {
        span[i] = SMOOTH ? Smooth<F, CLIPPED>(image, u, v) : Nearest<F, CLIPPED>(image, u, v);
    });
}

// Ordered as 2 * clipped + smooth, the index that SampleBitmapSpan computes. Both must change
// together.
template <int F>
constexpr SpanSamplerFn SAMPLERS_OF[4] = {SampleSpan<F, false, false>, SampleSpan<F, false, true>,
                                          SampleSpan<F, true, false>, SampleSpan<F, true, true>};

constexpr const SpanSamplerFn* SPAN_SAMPLERS[6] = {SAMPLERS_OF<0>, SAMPLERS_OF<1>, SAMPLERS_OF<2>,
                                                   SAMPLERS_OF<3>, SAMPLERS_OF<4>, SAMPLERS_OF<5>};

uint32_t Byte(uint32_t v) { return v > 255 ? 255 : v; }

// 65280 / alpha for every alpha, so un-premultiplying needs no division.
struct UnpremultiplyTable {
    uint16_t scale[256];
};
// Entry 0 stays 0 because there is nothing to divide by. The largest entry, 65280 for alpha 1,
// still fits in 16 bits, and alpha 255 gives exactly 256, which leaves a channel unchanged after
// the shift by 8.
constexpr UnpremultiplyTable MakeUnpremultiply() {
    UnpremultiplyTable t{};
    for (uint32_t a = 1; a < 256; ++a) t.scale[a] = uint16_t(65280 / a);
    return t;
}
constexpr UnpremultiplyTable UNPREMULTIPLY = MakeUnpremultiply();

// Destination pixels from one nearest texel.
template <int DEST, int F>
void StoreDirect(const BitmapImage& image, const SpanTarget& t, int32_t column, int64_t tx, int64_t ty) {
    const uint8_t* row = image.pixels + size_t(ty) * size_t(image.rowStride);
    if constexpr (DEST == DEVICE_INDEX8) {
        RenderColor c = Texel<F>(image, tx, ty);
        // Dithers by bitmap row and column, so adjoining spans keep one pattern.
        t.row[column] = OrderedIndex(t.palette->cube, c.red, c.green, c.blue, t.pixelRow, column);
    } else if constexpr (DEST == DEVICE_RGB555 || DEST == DEVICE_RGB565) {
        uint16_t out;
        if constexpr (F == IMAGE_RGB555) {
            uint16_t p;
            std::memcpy(&p, row + 2 * tx, 2);
            uint32_t g5 = p >> 5 & 31;
            // When both sides are 555 the bits are copied without expanding them; only the spare
            // top bit is cleared.
            out = DEST == DEVICE_RGB555 ? uint16_t(p & 0x7FFF)
                                        : uint16_t((p >> 10 & 31) << 11 | (g5 << 1 | (g5 & 1)) << 5 | (p & 31));
        } else {
            RenderColor c = Texel<F>(image, tx, ty);
            out = DEST == DEVICE_RGB555 ? uint16_t((c.red >> 3) << 10 | (c.green >> 3) << 5 | c.blue >> 3)
                                        : uint16_t((c.red >> 3) << 11 | (c.green >> 2) << 5 | c.blue >> 3);
        }
        std::memcpy(t.row + 2 * column, &out, 2);
    } else if constexpr (F == IMAGE_BGRA32) {
        // Both layouts are the same four bytes, so the texel is copied whole, alpha included.
        std::memcpy(t.row + 4 * column, row + 4 * tx, 4);
    } else {
        RenderColor c = Texel<F>(image, tx, ty);
        uint32_t out = c.blue | uint32_t(c.green) << 8 | uint32_t(c.red) << 16 | uint32_t(c.alpha) << 24;
        std::memcpy(t.row + 4 * column, &out, 4);
    }
}

template <int DEST, int F>
void SampleDirect(const BitmapSampling& s, const SpanTarget& target, int32_t x0, int32_t x1, int32_t y) {
    const BitmapImage& image = *s.image;
    // The target row is indexed by bitmap column while the texel walk uses rasterizer x; this
    // offset joins the two.
    int32_t first = x0 + target.xOffset;
    auto emit = [&](int32_t i, int64_t u, int64_t v) {
        // The clamp matters for clipped fills. For tiled ones the walk has already wrapped the
        // position, so it changes nothing.
        StoreDirect<DEST, F>(image, target, first + i, Clamp(u >> 16, image.width), Clamp(v >> 16, image.height));
    };
    if (s.clipped)
        WalkTexels<true>(s, x0, x1, y, emit);
    else
        WalkTexels<false>(s, x0, x1, y, emit);
}

// Indexed by image format minus 3. Formats with fewer than 8 bits have no direct sampler.
template <int DEST>
constexpr DirectSamplerFn DIRECT_OF[3] = {SampleDirect<DEST, 3>, SampleDirect<DEST, 4>, SampleDirect<DEST, 5>};

}  // namespace

// A multiplier of 256 means 1.0. With mul 128 and add 10, input 200 gives (2560 + 25600) >> 8 =
// 110. Results are limited to 0..255 before they are stored.
void BuildColorLookupTable(const ColorTransform& ct, bool translucent, ColorLookupTable& table) {
    auto fill = [](uint8_t* t, int32_t mul, int32_t add) {
        for (int32_t i = 0; i < 256; ++i) {
            int32_t v = (add * 256 + i * mul) >> 8;
            t[i] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    };
    fill(table.red, ct.redMul, ct.redAdd);
    fill(table.green, ct.greenMul, ct.greenAdd);
    fill(table.blue, ct.blueMul, ct.blueAdd);
    fill(table.alpha, ct.alphaMul, ct.alphaAdd);
    // Keeps fully transparent texels transparent even when the transform adds alpha. LookupColor
    // also relies on it to leave early for alpha 0.
    table.alpha[0] = 0;
    table.premultiplied = ct.alphaMul < 256 || ct.alphaAdd < 0 || translucent;
}

// In the premultiplied case, red 64 at alpha 128 has scale 510 and straight value (64 * 510) >> 8
// = 127. If the tables leave red alone and halve alpha to 64, the result is (127 * 65) >> 8 = 32.
RenderColor LookupColor(const ColorLookupTable& table, RenderColor color) {
    if (!table.premultiplied)
        return {table.blue[Byte(color.blue)], table.green[Byte(color.green)], table.red[Byte(color.red)],
                table.alpha[Byte(color.alpha)]};
    uint32_t alpha = Byte(color.alpha);
    uint32_t newAlpha = table.alpha[alpha];
    if (newAlpha == 0) return {0, 0, 0, 0};  // also covers alpha 0
    uint32_t scale = UNPREMULTIPLY.scale[alpha];
    // Channels above alpha are clamped so the un-premultiplied index stays a byte.
    auto channel = [&](const uint8_t* t, uint16_t c) {
        uint32_t straight = Byte((Byte(c) * scale) >> 8);
        // Adding 1 makes alpha 255 multiply by 256, so opaque colours come through without loss.
        return uint16_t((t[straight] * (newAlpha + 1)) >> 8);
    };
    return {channel(table.blue, color.blue), channel(table.green, color.green), channel(table.red, color.red),
            uint16_t(newAlpha)};
}

// The sign of a is ignored, so a horizontally mirrored copy also counts. The range allows a small
// rounding error around 65536, which is 1.0 in 16.16. Negating in 64 bits avoids overflow for the
// smallest 32-bit value.
bool IsOneToOneCopy(const Matrix& m) {
    int64_t a = m.a < 0 ? -int64_t(m.a) : m.a;
    return a >= 65521 && a <= 65552 && m.b == 0 && m.c == 0;
}

bool UsesSmoothing(bool rasterizerSmoothing, uint32_t fillType, const Matrix& inverse) {
    return rasterizerSmoothing && !(fillType & BITMAP_FILL_NO_SMOOTHING) && !IsOneToOneCopy(inverse);
}

// Stores pointers to the image and the lookup table, so both must outlive the returned sampling.
BitmapSampling MakeBitmapSampling(const BitmapImage& image, const Matrix& inverse, uint32_t fillType,
                                  bool rasterizerSmoothing, const ColorLookupTable* lookup) {
    BitmapSampling s;
    s.image = &image;
    s.inverse = inverse;
    s.clipped = (fillType & BITMAP_FILL_CLIPPED) != 0;
    s.smooth = UsesSmoothing(rasterizerSmoothing, fillType, inverse);
    s.lookup = lookup;
    return s;
}

// Here u and v are whole texel numbers, not the 16.16 positions SampleSmooth takes. A format not
// listed is read as four bytes per texel.
RenderColor SampleNearest(const BitmapImage& image, int32_t u, int32_t v) {
    int64_t x = Clamp(u, image.width), y = Clamp(v, image.height);
    switch (image.format) {
        case 0: return Texel<0>(image, x, y);
        case 1: return Texel<1>(image, x, y);
        case 2: return Texel<2>(image, x, y);
        case 3: return Texel<3>(image, x, y);
        case 4: return Texel<4>(image, x, y);
        default: return Texel<5>(image, x, y);
    }
}

RenderColor SampleSmooth(const BitmapImage& image, int64_t u, int64_t v) {
    switch (image.format) {
        case 0: return Smooth<0, true>(image, u, v);
        case 1: return Smooth<1, true>(image, u, v);
        case 2: return Smooth<2, true>(image, u, v);
        case 3: return Smooth<3, true>(image, u, v);
        case 4: return Smooth<4, true>(image, u, v);
        default: return Smooth<5, true>(image, u, v);
    }
}

// Leaves the span untouched when the range or the image is empty. Otherwise it writes x1 - x0
// pixels, choosing one specialised loop for the whole span instead of testing format and mode per
// pixel.
void SampleBitmapSpan(const BitmapSampling& s, int32_t x0, int32_t x1, int32_t y, RenderColor* span) {
    if (x1 <= x0 || !s.image || s.image->IsEmpty()) return;
    int32_t format = s.image->format >= 0 && s.image->format <= 5 ? s.image->format : IMAGE_BGRA32;
    SPAN_SAMPLERS[format][(s.clipped ? 2 : 0) + (s.smooth ? 1 : 0)](s, x0, x1, y, span);
    // Runs after smoothing, so the transform applies to the blended colour and not to each of the
    // four texels.
    if (s.lookup)
        for (int32_t i = 0; i < x1 - x0; ++i) span[i] = LookupColor(*s.lookup, span[i]);
}

// Uses the span path with a single pixel, so the result matches what a fill draws there.
RenderColor BitmapPixelColor(const BitmapSampling& s, int32_t x, int32_t y) {
    RenderColor c;
    SampleBitmapSpan(s, x, x + 1, y, &c);
    return c;
}

// Null tells the caller to go through a span buffer. Direct samplers read nearest texels and apply
// no colour transform, hence the first test.
DirectSamplerFn ChooseDirectSampler(const BitmapSampling& s, int32_t destination, int32_t spanMode) {
    if (s.smooth || s.lookup || !s.image || s.image->IsEmpty()) return nullptr;
    int32_t f = s.image->format;
    if (f < IMAGE_INDEX8 || f > IMAGE_BGRA32) return nullptr;
    switch (destination) {
        // Mode 2 is refused because the direct 8-bit sampler only does ordered dithering and never
        // touches the error rows.
        case DEVICE_INDEX8: return spanMode == 2 ? nullptr : DIRECT_OF<DEVICE_INDEX8>[f - 3];
        case DEVICE_RGB555: return DIRECT_OF<DEVICE_RGB555>[f - 3];
        case DEVICE_RGB565: return DIRECT_OF<DEVICE_RGB565>[f - 3];
        case DEVICE_BGRA32: return DIRECT_OF<DEVICE_BGRA32>[f - 3];
        default: return nullptr;
    }
}

}  // namespace qvz

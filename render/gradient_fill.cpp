// Gradient fills: the 257-entry colour ramp and the linear and radial span
// painters. Positions are gradient units with 8 fraction bits; the ramp
// spans -16384..16384 units, the radial index comes from a squares table
// searched from the previous pixel's index.
#include <algorithm>

#include "geom/matrix.h"
#include "geom/vector.h"
#include "render/fill_painter.h"

namespace qvz {

namespace {

constexpr int32_t RAMP_LAST = 256;

// Entry i is i * i capped at 65535.
constexpr auto MakeSquares() {
    struct Table {
        uint16_t v[258];
    } t{};
    // 256 * 256 is 65536, one more than uint16_t holds; uncapped, entry 256 would wrap to 0 and
    // break the ascending order the radial search relies on.
    for (int32_t i = 0; i < 258; ++i) t.v[i] = uint16_t(std::min(i * i, 65535));
    return t;
}
constexpr auto SQUARES = MakeSquares();

uint32_t Channel(RGBA c, int32_t lane) { return (c >> (8 * lane)) & 0xFF; }

// One ramp index covers 64 gradient units, or 16384 with the fraction bits, hence the shift by 14.
// From 16448 units on the shift would give 257, past the last entry. Clamping to INT32_MIN + 1
// keeps both coordinates negatable.
int32_t RadialEstimate(int64_t gx, int64_t gy) {
    auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX)); };
    int32_t r = VectorLength(Point{clamp32(gx), clamp32(gy)});
    return r >= 16448 * 256 ? RAMP_LAST : r >> 14;
}

SpanPixel RampPixel(const GradientRamp& ramp, int32_t index) {
    const uint8_t* e = ramp.entries[index];
    return SpanPixel{e[0], e[1], e[2], e[3]};
}

// Origin of pixel (x, row) in gradient space and the per-pixel step.
void GradientStart(const FillStyle& fill, int32_t x, int32_t row, int64_t& gx, int64_t& gy,
                   int64_t& sx, int64_t& sy) {
    // The inverse's scale terms have 16 fraction bits and positions have 8, so a value of 65536
    // becomes a step of 256, one gradient unit per pixel.
    const Matrix& inv = fill.gradient.inverse;
    Point g = MatrixTransformPoint(inv, Point{x * 256, row * 256});
    gx = g.x;
    gy = g.y;
    sx = inv.a >> 8;
    sy = inv.b >> 8;
}

// The range may hold at most SPAN_CHUNK pixels, since the radial branch fills a fixed index array.
// Each call recomputes its start from the matrix, so rounding in the step doesn't build up across
// chunks.
void GradientColors(FillStyle& fill, int32_t x0, int32_t x1, SpanPixel* out) {
    const GradientRamp& ramp = *fill.gradient.ramp;
    int64_t gx, gy, sx, sy;
    GradientStart(fill, x0, fill.owner->pixelRow, gx, gy, sx, sy);
    int32_t count = x1 - x0;
    if (fill.fillType == GRADIENT_RADIAL) {
        int32_t indices[SPAN_CHUNK];
        RadialRampIndices(gx, gy, sx, sy, count, indices);
        for (int32_t i = 0; i < count; ++i) out[i] = RampPixel(ramp, indices[i]);
        return;
    }
    for (int32_t i = 0; i < count; ++i, gx += sx) out[i] = RampPixel(ramp, LinearRampIndex(gx));
}

void PaintGradient(FillStyle& fill, int32_t x0, int32_t x1) {
    Rasterizer& r = *fill.owner;
    SpanPixel span[SPAN_CHUNK];
    for (int32_t cx = x0; cx < x1; cx += SPAN_CHUNK) {
        int32_t end = std::min(x1, cx + SPAN_CHUNK);
        GradientColors(fill, cx, end, span);
        r.writeSpan(r, cx, end, span);
    }
}

// An opaque gradient overwrites the span; a translucent one needs its own buffer first, because
// the span holds the colours it is blended over.
void CompositeGradient(FillStyle& fill, int32_t x0, int32_t x1, SpanPixel* span) {
    if (!fill.transparent) {
        GradientColors(fill, x0, x1, span);
        return;
    }
    SpanPixel colors[SPAN_CHUNK];
    GradientColors(fill, x0, x1, colors);
    fill.owner->blend->blendSpanOver(span, colors, x1 - x0);
}

void GradientPixel(FillStyle& fill, int32_t x, SpanPixel& out) {
    int64_t gx, gy, sx, sy;
    GradientStart(fill, x, fill.owner->pixelRow, gx, gy, sx, sy);
    // A lone radial pixel uses the length estimate directly, without the squares search that spans
    // go through.
    int32_t index = fill.fillType == GRADIENT_RADIAL ? RadialEstimate(gx, gy) : LinearRampIndex(gx);
    out = RampPixel(*fill.gradient.ramp, index);
}

}  // namespace

// An index covers 128 units: -16384 units give -128 + 128 = 0, the centre gives 128 and 16384
// gives 256. Both limits are tested before the narrowing cast.
int32_t LinearRampIndex(int64_t gx) {
    if (gx >= 16512 * 256) return RAMP_LAST;
    if (gx < -16384 * 256) return 0;
    return int32_t(gx >> 15) + 128;
}

void RadialRampIndices(int64_t gx, int64_t gy, int64_t stepX, int64_t stepY, int32_t count,
                       int32_t* indices) {
    int32_t previous = RadialEstimate(gx, gy);
    int32_t change = 0;
    for (int32_t i = 0; i < count; ++i, gx += stepX, gy += stepY) {
        int64_t ux = gx >> 14, uy = gy >> 14;
        int64_t q = ux * ux + uy * uy;
        // Starts from the last index plus its last change, so after 10 and 13 the search begins at
        // 16 and usually has little left to correct. The clamp keeps table reads in range.
        int32_t index = std::clamp(previous + change, 0, RAMP_LAST);
        while (index > 0 && SQUARES.v[index] > q) --index;
        while (index < RAMP_LAST && SQUARES.v[index + 1] < q) ++index;
        change = index - previous;
        previous = index;
        indices[i] = index;
    }
}

void BuildGradientRamp(const FillStyle& fill, GradientRamp& ramp) {
    const auto& g = fill.gradient;
    int32_t count = std::max<int32_t>(g.count, 1);
    int32_t P = 0;
    int32_t R = g.ratios[0];
    RGBA A = g.colors[0], B = g.colors[0];
    int32_t k = 1;
    for (int32_t i = 0; i <= RAMP_LAST; ++i) {
        // Moves on by at most one stop per entry. After the last stop A equals B, so the rest of
        // the ramp keeps that colour.
        if (R < i) {
            A = B;
            P = R;
            if (k < count) {
                R = g.ratios[k];
                B = g.colors[k];
                ++k;
            } else {
                R = RAMP_LAST;
            }
        }
        uint32_t lanes[4];  // red, green, blue, alpha
        for (int32_t lane = 0; lane < 4; ++lane) {
            // Stops with equal ratios leave an empty interval; taking A avoids dividing by zero.
            if (R - P < 1) {
                lanes[lane] = Channel(A, lane);
            } else {
                // Out-of-order or close stops extrapolate; keep channels in range.
                int32_t v = ((R - i) * int32_t(Channel(A, lane)) + (i - P) * int32_t(Channel(B, lane))) /
                            (R - P);
                lanes[lane] = uint32_t(std::clamp(v, 0, 255));
            }
        }
        uint32_t alpha = lanes[3];
        if (alpha == 0) {
            lanes[0] = lanes[1] = lanes[2] = 0;
        } else if (alpha != 255) {
            // Premultiplies without exceeding alpha: alpha 128 and channel 255 give 129 * 255 >> 8
            // = 128.
            for (int32_t lane = 0; lane < 3; ++lane) lanes[lane] = uint16_t((alpha + 1) * lanes[lane]) >> 8;
        }
        ramp.entries[i][0] = uint8_t(lanes[2]);
        ramp.entries[i][1] = uint8_t(lanes[1]);
        ramp.entries[i][2] = uint8_t(lanes[0]);
        ramp.entries[i][3] = uint8_t(alpha);
    }
}

// These callbacks read the ramp unchecked, so PrepareGradient attaches the solid painters instead
// when the pool returns none.
void AttachGradientPainters(FillStyle& fill) {
    fill.paintDirect = PaintGradient;
    fill.compositeSpan = CompositeGradient;
    fill.pixelColor = GradientPixel;
}

}  // namespace qvz

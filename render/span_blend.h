// Span-pixel arithmetic shared by the rasterizer and the fill painters: the
// premultiplied "over" blend, filling, and conversion to and from 32-bit
// pixels. A scalar table and a vector (SSE2) table compute identical
// results; a rasterizer picks one from the processor probe.
#pragma once

#include <cstdint>

#include "render/fill_style.h"

namespace qvz {

struct BlendOps {
    // span[i] = top over span[i].
    void (*blendColorOver)(SpanPixel* span, int32_t count, SpanPixel top);
    // below[i] = top[i] over below[i].
    void (*blendSpanOver)(SpanPixel* below, const SpanPixel* top, int32_t count);
    // Lanes clamped to 0..255 and packed as bytes blue, green, red, alpha.
    void (*packSpan)(const SpanPixel* span, int32_t count, uint8_t* out);
    void (*unpackSpan)(const uint8_t* in, int32_t count, SpanPixel* span);
};

const BlendOps& ScalarBlendOps();
const BlendOps& VectorBlendOps();
// True when the processor can run VectorBlendOps.
bool VectorBlendSupported();

// The blend rule for one lane and one pixel: top + (below * (256 - top
// alpha)) >> 8, in 16-bit arithmetic.
inline uint16_t BlendLane(uint16_t top, uint16_t below, uint32_t inverseAlpha) {
    return uint16_t(top + uint16_t(uint16_t(below * inverseAlpha) >> 8));
}
inline SpanPixel BlendPixel(SpanPixel top, SpanPixel below) {
    uint32_t inv = 256u - top.alpha;
    return SpanPixel{BlendLane(top.blue, below.blue, inv), BlendLane(top.green, below.green, inv),
                     BlendLane(top.red, below.red, inv), BlendLane(top.alpha, below.alpha, inv)};
}

inline void FillSpan(SpanPixel* span, int32_t count, SpanPixel color) {
    for (int32_t i = 0; i < count; ++i) span[i] = color;
}

}  // namespace qvz

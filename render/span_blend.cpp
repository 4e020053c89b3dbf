// The scalar and SSE2 forms of the span blend. Both work in wrapping 16-bit
// lanes and clamp with signed saturation when packing, so they agree bit for
// bit on every input.
#include "render/span_blend.h"

#include <emmintrin.h>

#include <cstring>

namespace qvz {

namespace {

// Blends and converts spans of pixels held as four 16-bit lanes in the order blue, green, red,
// alpha. Unpack widens bytes to lanes, the two blends lay a colour or a span over what is there,
// and pack narrows back to bytes. Blending doesn't clamp, so a lane may leave 0 to 255 until pack
// reads it as signed: 300 becomes 255 and 0xFFFF, as -1, becomes 0. The vector loops pass leftover
// pixels to scalar code, so the two must keep the same arithmetic.
uint8_t ClampLane(uint16_t lane) {
    int16_t v = int16_t(lane);
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

void ScalarBlendColorOver(SpanPixel* span, int32_t count, SpanPixel top) {
    for (int32_t i = 0; i < count; ++i) span[i] = BlendPixel(top, span[i]);
}

void ScalarBlendSpanOver(SpanPixel* below, const SpanPixel* top, int32_t count) {
    for (int32_t i = 0; i < count; ++i) below[i] = BlendPixel(top[i], below[i]);
}

void ScalarPack(const SpanPixel* span, int32_t count, uint8_t* out) {
    for (int32_t i = 0; i < count; ++i) {
        out[4 * i] = ClampLane(span[i].blue);
        out[4 * i + 1] = ClampLane(span[i].green);
        out[4 * i + 2] = ClampLane(span[i].red);
        out[4 * i + 3] = ClampLane(span[i].alpha);
    }
}

void ScalarUnpack(const uint8_t* in, int32_t count, SpanPixel* span) {
    for (int32_t i = 0; i < count; ++i) {
        span[i] = SpanPixel{in[4 * i], in[4 * i + 1], in[4 * i + 2], in[4 * i + 3]};
    }
}

__m128i LoadPixels(const SpanPixel* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void StorePixels(SpanPixel* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// Repeats the 8 bytes of one pixel in both halves of the register.
__m128i LoadPixel(SpanPixel p) {
    int64_t bits;
    std::memcpy(&bits, &p, sizeof bits);
    return _mm_set1_epi64x(bits);
}

// 256 - alpha of each pixel in all four of its lanes.
__m128i InverseAlpha(__m128i top) {
    // Selector 0xFF picks lane 3, the alpha, four times in each half.
    __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(top, 0xFF), 0xFF);
    return _mm_sub_epi16(_mm_set1_epi16(256), alpha);
}

__m128i Over(__m128i top, __m128i below, __m128i inverse) {
    // Below 255 times inverse 256 is 65280, which fits 16 bits only as unsigned, hence the logical
    // shift. With top 100 at alpha 128 over 200: 200 * 128 >> 8 = 100, giving 200.
    return _mm_add_epi16(top, _mm_srli_epi16(_mm_mullo_epi16(below, inverse), 8));
}

void VectorBlendColorOver(SpanPixel* span, int32_t count, SpanPixel top) {
    __m128i t = LoadPixel(top);
    __m128i inv = InverseAlpha(t);
    int32_t i = 0;
    for (; i + 2 <= count; i += 2) StorePixels(span + i, Over(t, LoadPixels(span + i), inv));
    // At most one pixel is left, as pairs were taken above.
    if (i < count) span[i] = BlendPixel(top, span[i]);
}

void VectorBlendSpanOver(SpanPixel* below, const SpanPixel* top, int32_t count) {
    int32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        __m128i t = LoadPixels(top + i);
        StorePixels(below + i, Over(t, LoadPixels(below + i), InverseAlpha(t)));
    }
    if (i < count) below[i] = BlendPixel(top[i], below[i]);
}

void VectorPack(const SpanPixel* span, int32_t count, uint8_t* out) {
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        // The pack saturates signed lanes to 0 to 255, as ClampLane does.
        __m128i packed = _mm_packus_epi16(LoadPixels(span + i), LoadPixels(span + i + 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), packed);
    }
    ScalarPack(span + i, count - i, out + 4 * i);
}

void VectorUnpack(const uint8_t* in, int32_t count, SpanPixel* span) {
    int32_t i = 0;
    __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i));
        // Interleaving with zero turns each byte into a 16-bit lane; the low half holds the first
        // two pixels.
        StorePixels(span + i, _mm_unpacklo_epi8(bytes, zero));
        StorePixels(span + i + 2, _mm_unpackhi_epi8(bytes, zero));
    }
    ScalarUnpack(in + 4 * i, count - i, span + i);
}

}  // namespace

const BlendOps& ScalarBlendOps() {
    static const BlendOps ops{ScalarBlendColorOver, ScalarBlendSpanOver, ScalarPack, ScalarUnpack};
    return ops;
}

// These functions run SSE2 instructions, so VectorBlendSupported should be asked first.
const BlendOps& VectorBlendOps() {
    static const BlendOps ops{VectorBlendColorOver, VectorBlendSpanOver, VectorPack, VectorUnpack};
    return ops;
}

bool VectorBlendSupported() {
    static const bool supported = [] {
        // Fills in the processor data that the next call reads; the answer is then kept for later
        // calls.
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse2") != 0;
    }();
    return supported;
}

}  // namespace qvz

// Colour transforms (multiply in 1/256, then add, per channel) and colour
// interpolation. Composition keeps terms to signed 16 bits, wrapping as the
// stored form does; applying a transform clamps every channel to 0..255.
#pragma once

#include <cstdint>

#include "geom/fixed.h"
#include "geom/types.h"

namespace qvz {

constexpr ColorTransform ColorTransformIdentity() { return ColorTransform{}; }

// Recomputes the multiply and add bits from the terms.
inline void ColorTransformUpdateFlags(ColorTransform& ct) {
    bool multiply = ct.alphaMul != 256 || ct.redMul != 256 || ct.greenMul != 256 ||
                    ct.blueMul != 256;
    bool add = ct.alphaAdd != 0 || ct.redAdd != 0 || ct.greenAdd != 0 || ct.blueAdd != 0;
    ct.flags = (multiply ? CXFORM_HAS_MULTIPLY : 0u) | (add ? CXFORM_HAS_ADD : 0u);
}

namespace geom_internal {

constexpr int16_t WrapInt16(int32_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
}

}  // namespace geom_internal

// Makes outer apply inner first, then itself.
inline void ColorTransformConcat(ColorTransform& outer, const ColorTransform& inner) {
    if (inner.flags == 0) return;
    if (outer.flags == 0) {
        outer = inner;
        return;
    }
    auto combine = [](int16_t& mul, int16_t& add, int16_t innerMul, int16_t innerAdd) {
        using geom_internal::WrapInt16;
        const int32_t m = mul;
        add = WrapInt16(add + ((m * innerAdd) >> 8));
        mul = WrapInt16((m * innerMul) >> 8);
    };
    combine(outer.alphaMul, outer.alphaAdd, inner.alphaMul, inner.alphaAdd);
    combine(outer.redMul, outer.redAdd, inner.redMul, inner.redAdd);
    combine(outer.greenMul, outer.greenAdd, inner.greenMul, inner.greenAdd);
    combine(outer.blueMul, outer.blueAdd, inner.blueMul, inner.blueAdd);
    ColorTransformUpdateFlags(outer);
}

constexpr int32_t ClampChannel(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

namespace geom_internal {

// One channel value (0..65535) under multiply and add; the sum stays within
// 32 bits for every 16-bit term.
constexpr int32_t ApplyMultiplyAdd(int32_t v, int16_t mul, int16_t add) {
    return ClampChannel(((v * mul) >> 8) + add);
}
constexpr int32_t ApplyAdd(int32_t v, int16_t add) { return ClampChannel(v + add); }

}  // namespace geom_internal

constexpr RGBA ColorTransformApplyRGBA(const ColorTransform& ct, RGBA color) {
    if (ct.flags == 0) return color;
    auto channel = [](uint32_t v, int16_t mul, int16_t add) {
        return static_cast<uint32_t>(
            geom_internal::ApplyMultiplyAdd(static_cast<int32_t>(v), mul, add));
    };
    return PackRGBA(channel(RedOf(color), ct.redMul, ct.redAdd),
                    channel(GreenOf(color), ct.greenMul, ct.greenAdd),
                    channel(BlueOf(color), ct.blueMul, ct.blueAdd),
                    channel(AlphaOf(color), ct.alphaMul, ct.alphaAdd));
}

// Transforms count render colours in place: multiply and add when the
// transform multiplies, add alone otherwise.
void ColorTransformApplyRender(const ColorTransform& ct, RenderColor* colors, uint32_t count);

// Transforms the count packed colours of a gradient table in place. The
// caller passes no more entries than the table holds.
void ColorTransformApplyTable(const ColorTransform& ct, RGBA* colors, uint32_t count);

namespace geom_internal {

constexpr uint16_t LerpChannel16(uint16_t from, uint16_t to, Fixed t) {
    return static_cast<uint16_t>(
        static_cast<uint32_t>(WrapAdd(from, FixedMul(t, int32_t{to} - int32_t{from}))));
}

}  // namespace geom_internal

constexpr RenderColor RenderColorLerp(const RenderColor& c0, const RenderColor& c1, Fixed t) {
    using geom_internal::LerpChannel16;
    return {LerpChannel16(c0.blue, c1.blue, t), LerpChannel16(c0.green, c1.green, t),
            LerpChannel16(c0.red, c1.red, t), LerpChannel16(c0.alpha, c1.alpha, t)};
}

// The ends are returned bit for bit; between them each byte is interpolated.
constexpr RGBA RGBALerp(RGBA c0, RGBA c1, Fixed t) {
    if (t <= 0) return c0;
    if (t >= FIXED_ONE) return c1;
    auto channel = [t](uint32_t from, uint32_t to) -> uint32_t {
        int32_t f = static_cast<int32_t>(from);
        return static_cast<uint32_t>(f + FixedMul(t, static_cast<int32_t>(to) - f)) & 0xFF;
    };
    return PackRGBA(channel(RedOf(c0), RedOf(c1)), channel(GreenOf(c0), GreenOf(c1)),
                    channel(BlueOf(c0), BlueOf(c1)), channel(AlphaOf(c0), AlphaOf(c1)));
}

}  // namespace qvz

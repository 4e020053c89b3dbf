// Colour transforms over arrays: the renderer's solid colours and the packed
// entries of gradient tables.
#include "geom/color.h"

namespace qvz {

// The flags decide what is applied, not the terms: with flags at 0 the colours stay untouched
// whatever the terms hold, so flags must be current before the call.
void ColorTransformApplyRender(const ColorTransform& ct, RenderColor* colors, uint32_t count) {
    if (ct.flags == 0) return;
    using geom_internal::ApplyAdd;
    using geom_internal::ApplyMultiplyAdd;
    const bool multiply = (ct.flags & CXFORM_HAS_MULTIPLY) != 0;
    for (uint32_t i = 0; i < count; ++i) {
        RenderColor& c = colors[i];
        if (multiply) {
            // The clamp to 0..255 comes after the add, so the narrowing cast loses nothing: 200
            // with multiplier 128 and add 50 gives 100 + 50 = 150.
            c.red = static_cast<uint16_t>(ApplyMultiplyAdd(c.red, ct.redMul, ct.redAdd));
            c.green = static_cast<uint16_t>(ApplyMultiplyAdd(c.green, ct.greenMul, ct.greenAdd));
            c.blue = static_cast<uint16_t>(ApplyMultiplyAdd(c.blue, ct.blueMul, ct.blueAdd));
            c.alpha = static_cast<uint16_t>(ApplyMultiplyAdd(c.alpha, ct.alphaMul, ct.alphaAdd));
        } else {
            c.red = static_cast<uint16_t>(ApplyAdd(c.red, ct.redAdd));
            c.green = static_cast<uint16_t>(ApplyAdd(c.green, ct.greenAdd));
            c.blue = static_cast<uint16_t>(ApplyAdd(c.blue, ct.blueAdd));
            c.alpha = static_cast<uint16_t>(ApplyAdd(c.alpha, ct.alphaAdd));
        }
    }
}

void ColorTransformApplyTable(const ColorTransform& ct, RGBA* colors, uint32_t count) {
    if (ct.flags == 0) return;
    // Any nonzero flags multiply here, so an add-only transform needs multipliers of 256, which
    // leave a channel unchanged.
    for (uint32_t i = 0; i < count; ++i) colors[i] = ColorTransformApplyRGBA(ct, colors[i]);
}

}  // namespace qvz

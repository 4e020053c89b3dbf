// Fill painters: PrepareFill attaches to a FillStyle the callbacks the
// rasterizer paints it with (PaintDirect, CompositeSpan, PixelColor) and
// builds what painting needs (the destination pixel of a solid colour, the
// colour ramp of a gradient). All colours produced are premultiplied span
// pixels.
#pragma once

#include "render/fill_style.h"
#include "render/rasterizer.h"

namespace qvz {

// Prepares once; later calls do nothing until the paint state is released.
void PrepareFill(FillStyle& fill);
// Returns the ramp of a prepared gradient to its rasterizer's pool.
void ReleasePaintState(FillStyle& fill);

// Gradient internals, exposed for tests and the solid fallback.
void BuildGradientRamp(const FillStyle& fill, GradientRamp& ramp);
// Ramp index (0..256) of a linear gradient position (gradient units * 256).
int32_t LinearRampIndex(int64_t gx);
// Ramp indices of `count` pixels of a radial gradient starting at (gx, gy)
// and advancing by (stepX, stepY), all in gradient units * 256.
void RadialRampIndices(int64_t gx, int64_t gy, int64_t stepX, int64_t stepY, int32_t count,
                       int32_t* indices);
// Sets the gradient callbacks of a fill whose ramp is built.
void AttachGradientPainters(FillStyle& fill);

// Painters used by solid fills and by fills that fall back to their colour.
void PaintSolidColor(FillStyle& fill, int32_t x0, int32_t x1);
void CompositeSolidColor(FillStyle& fill, int32_t x0, int32_t x1, SpanPixel* span);

}  // namespace qvz

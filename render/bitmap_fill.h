// The painters of bitmap fills: PrepareBitmapFill attaches PaintDirect,
// CompositeSpan and PixelColor to a fill whose image, inverse matrix, colour
// transform and transparency are set, counts one use of the image and builds
// the colour lookup table; ReleaseBitmapFill undoes both. Painting samples
// through the bitmap samplers and writes with the rasterizer's span writer,
// or with a direct sampler where the destination has one.
#pragma once

#include "render/fill_style.h"

namespace qvz {

// False, attaching nothing, when the fill has no decoded image: the caller
// then paints the fill's own colour. `smoothing` is the rasterizer's
// smoothing flag; whether this fill smooths is kept in its fill type.
bool PrepareBitmapFill(FillStyle& fill, bool smoothing);
void ReleaseBitmapFill(FillStyle& fill);

}  // namespace qvz

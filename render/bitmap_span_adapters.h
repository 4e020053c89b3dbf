// The span readers and writers of destination formats 0-6 with the
// rasterizer's callback signature, so that a device bitmap in any of those
// formats can be attached: each wraps the per-format table of
// render/bitmap_pixel_formats over the rasterizer's current row.
#pragma once

#include "render/span_formats.h"

namespace qvz {

struct SpanTarget;

// Null for formats 7 and 8 (the rasterizer's own) and unknown ones.
const SpanFormatOps* BitmapSpanFormatFor(int32_t format);

// The rasterizer's current row as the per-format table sees it. A diffusing
// palette target takes its error rows here on first use in a pass.
SpanTarget SpanTargetOf(Rasterizer& r);

}  // namespace qvz

// Per-format span callbacks of the destination bitmap: ReadSpan brings
// destination pixels into span pixels, WriteSpan stores span pixels.
#pragma once

#include "render/rasterizer.h"

namespace qvz {

struct SpanFormatOps {
    SpanReadFn readSpan;
    SpanWriteFn writeSpan;
};

// Null for unknown formats.
const SpanFormatOps* SpanFormatFor(int32_t format);
// The reader used when nothing is composed over existing pixels: white of
// alpha 0.
void ReadWhiteSpan(Rasterizer& r, int32_t x0, int32_t x1, SpanPixel* span);

}  // namespace qvz

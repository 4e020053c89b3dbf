// Span readers and writers of the 32-bit destination formats 7 and 8 (bytes
// blue, green, red, alpha), through the blend table so that they use the
// vector unit; the other formats come from the per-format table. x is a
// column of the current row; the bitmap's x offset is added here.
#include "render/span_formats.h"

#include "render/bitmap_span_adapters.h"

namespace qvz {

namespace {

uint8_t* PixelAddress(Rasterizer& r, int32_t x) {
    return r.rowPointer + 4 * ptrdiff_t(x + r.xOffset);
}

void Read32(Rasterizer& r, int32_t x0, int32_t x1, SpanPixel* span) {
    r.blend->unpackSpan(PixelAddress(r, x0), x1 - x0, span);
}

void Write32(Rasterizer& r, int32_t x0, int32_t x1, const SpanPixel* span) {
    r.blend->packSpan(span, x1 - x0, PixelAddress(r, x0));
}

const SpanFormatOps FORMAT_32_OPS{Read32, Write32};

}  // namespace

const SpanFormatOps* SpanFormatFor(int32_t format) {
    return format == FORMAT_32 || format == FORMAT_32_ALT ? &FORMAT_32_OPS : BitmapSpanFormatFor(format);
}

void ReadWhiteSpan(Rasterizer&, int32_t x0, int32_t x1, SpanPixel* span) {
    FillSpan(span, x1 - x0, SpanPixel{255, 255, 255, 0});
}

}  // namespace qvz

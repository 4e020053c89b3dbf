// Rasterizer-signature wrappers over the per-format span table. Palette
// formats convert through the target's palette record (without one nothing
// is written and reads give transparent black) and, in span mode 2, through
// the rasterizer's error rows.
#include "render/bitmap_span_adapters.h"

#include "render/bitmap_pixel_formats.h"
#include "render/device_bitmap.h"

namespace qvz {

SpanTarget SpanTargetOf(Rasterizer& r) {
    SpanTarget t;
    t.row = r.rowPointer;
    t.xOffset = r.xOffset;
    t.pixelRow = r.pixelRow;
    t.palette = r.target ? r.target->palette : nullptr;
    t.spanMode = r.spanMode;
    if (r.KeepsErrorRows() && r.target) {
        int32_t offset = r.xOffset < 0 ? -r.xOffset : r.xOffset;
        // Without rows the writer dithers ordered instead.
        PrepareErrorRows(r.diffusion, r.target->width + offset + 2);
        t.diffusion = &r.diffusion;
    }
    return t;
}

namespace {

template <int FORMAT>
void Read(Rasterizer& r, int32_t x0, int32_t x1, SpanPixel* span) {
    SpanTarget t = SpanTargetOf(r);
    if (FORMAT <= DEVICE_INDEX8 && !t.palette) {
        FillSpan(span, x1 - x0, SpanPixel{});
        return;
    }
    PIXEL_FORMATS[FORMAT].read(t, x0, x1, span);
}

template <int FORMAT>
void Write(Rasterizer& r, int32_t x0, int32_t x1, const SpanPixel* span) {
    SpanTarget t = SpanTargetOf(r);
    if (FORMAT <= DEVICE_INDEX8 && !t.palette) return;
    PIXEL_FORMATS[FORMAT].write(t, x0, x1, span);
}

const SpanFormatOps OPS[7] = {
    {Read<0>, Write<0>}, {Read<1>, Write<1>}, {Read<2>, Write<2>}, {Read<3>, Write<3>},
    {Read<4>, Write<4>}, {Read<5>, Write<5>}, {Read<6>, Write<6>},
};

}  // namespace

const SpanFormatOps* BitmapSpanFormatFor(int32_t format) {
    return format >= 0 && format < 7 ? &OPS[format] : nullptr;
}

}  // namespace qvz

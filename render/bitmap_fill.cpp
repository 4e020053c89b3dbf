// Bitmap fill painters over the rasterizer's current row. The sampling state
// is rebuilt from the fill's fields at each call (a few stores), so a fill
// needs no painting record beyond its lookup table.
#include "render/bitmap_fill.h"

#include <algorithm>
#include <new>

#include "geom/pool.h"
#include "render/bitmap_image.h"
#include "render/bitmap_pixel_formats.h"
#include "render/bitmap_sampler.h"
#include "render/bitmap_span_adapters.h"
#include "render/rasterizer.h"

namespace qvz {

namespace {

// Smoothing was decided when the fill was prepared and is kept in its type.
BitmapSampling SamplingOf(const FillStyle& fill) {
    return MakeBitmapSampling(*fill.bitmap.image, fill.bitmap.inverse, fill.fillType, true, fill.bitmap.lookup);
}

void PaintBitmap(FillStyle& fill, int32_t x0, int32_t x1) {
    Rasterizer& r = *fill.owner;
    BitmapSampling s = SamplingOf(fill);
    DirectSamplerFn direct = ChooseDirectSampler(s, r.format, r.spanMode);
    SpanTarget target = SpanTargetOf(r);
    if (direct && (r.format != DEVICE_INDEX8 || target.palette)) {
        direct(s, target, x0, x1, r.pixelRow);
        return;
    }
    SpanPixel span[SPAN_CHUNK];
    for (int32_t cx = x0; cx < x1; cx += SPAN_CHUNK) {
        int32_t end = std::min(x1, cx + SPAN_CHUNK);
        SampleBitmapSpan(s, cx, end, r.pixelRow, span);
        r.writeSpan(r, cx, end, span);
    }
}

// Spans come in chunks of at most SPAN_CHUNK pixels.
void CompositeBitmap(FillStyle& fill, int32_t x0, int32_t x1, SpanPixel* span) {
    Rasterizer& r = *fill.owner;
    BitmapSampling s = SamplingOf(fill);
    if (!fill.transparent) {
        SampleBitmapSpan(s, x0, x1, r.pixelRow, span);
        return;
    }
    SpanPixel colors[SPAN_CHUNK];
    int32_t n = std::min(x1 - x0, SPAN_CHUNK);
    SampleBitmapSpan(s, x0, x0 + n, r.pixelRow, colors);
    r.blend->blendSpanOver(span, colors, n);
}

void BitmapPixel(FillStyle& fill, int32_t x, SpanPixel& out) {
    out = BitmapPixelColor(SamplingOf(fill), x, fill.owner->pixelRow);
}

}  // namespace

bool PrepareBitmapFill(FillStyle& fill, bool smoothing) {
    BitmapImage* image = fill.bitmap.image;
    if (!image || image->IsEmpty() || !fill.owner) return false;
    if (!UsesSmoothing(smoothing, fill.fillType, fill.bitmap.inverse)) fill.fillType |= BITMAP_FILL_NO_SMOOTHING;
    fill.bitmap.lookup = nullptr;
    if (fill.bitmap.colorTransform.flags) {
        // Without a table the transform is ignored rather than the fill lost.
        void* block = PoolAlloc(fill.owner->lookupPool);
        if (block) {
            fill.bitmap.lookup = new (block) ColorLookupTable();
            BuildColorLookupTable(fill.bitmap.colorTransform, fill.transparent != 0, *fill.bitmap.lookup);
        }
    }
    ++image->useCount;
    fill.paintDirect = PaintBitmap;
    fill.compositeSpan = CompositeBitmap;
    fill.pixelColor = BitmapPixel;
    return true;
}

void ReleaseBitmapFill(FillStyle& fill) {
    if (fill.bitmap.lookup && fill.owner) PoolFree(fill.owner->lookupPool, fill.bitmap.lookup);
    fill.bitmap.lookup = nullptr;
    if (fill.bitmap.image && fill.paintDirect == PaintBitmap) --fill.bitmap.image->useCount;
    fill.paintDirect = nullptr;
    fill.compositeSpan = nullptr;
    fill.pixelColor = nullptr;
}

}  // namespace qvz

// PrepareFill by fill kind and the solid-colour painters. A solid fill keeps
// its 32-bit destination pixel, so an opaque interval is a plain store, and
// its pattern block for the other formats, whose rows repeat over a span.
#include "render/fill_painter.h"

#include <algorithm>

#include "render/bitmap_fill.h"
#include "render/bitmap_pixel_formats.h"
#include "render/bitmap_span_adapters.h"

namespace qvz {

namespace {

uint32_t PackPixel(RenderColor c) {
    auto lane = [](uint16_t v) { return uint32_t(v > 255 ? 255 : v); };
    return lane(c.blue) | lane(c.green) << 8 | lane(c.red) << 16 | lane(c.alpha) << 24;
}

// Opaque solid fills into 32-bit destinations: the pixel repeated.
void PaintSolid32(FillStyle& fill, int32_t x0, int32_t x1) {
    Rasterizer& r = *fill.owner;
    auto* p = reinterpret_cast<uint32_t*>(r.rowPointer + 4 * ptrdiff_t(x0 + r.xOffset));
    std::fill_n(p, x1 - x0, fill.packedPixel);
}

// Opaque solid fills into the other formats: the block row of the pixel row.
void PaintSolidPattern(FillStyle& fill, int32_t x0, int32_t x1) {
    Rasterizer& r = *fill.owner;
    SOLID_PAINTERS[r.format](fill.pattern, SpanTargetOf(r), x0, x1);
}

void AttachSolidPainters(FillStyle& fill) {
    const Rasterizer& r = *fill.owner;
    fill.compositeSpan = CompositeSolidColor;
    fill.pixelColor = nullptr;
    fill.packedPixel = PackPixel(fill.color);
    const PaletteRecord* palette = r.target ? r.target->palette : nullptr;
    if (r.format == FORMAT_32 || r.format == FORMAT_32_ALT) {
        fill.paintDirect = PaintSolid32;
    } else if (r.format < DEVICE_FORMAT_COUNT && (r.format > FORMAT_INDEX8 || palette)) {
        BuildPatternBlock(r.format, fill.color, palette, r.xOffset, fill.pattern);
        fill.paintDirect = PaintSolidPattern;
    } else {
        fill.paintDirect = PaintSolidColor;  // nothing to paint into
    }
}

void PrepareGradient(FillStyle& fill);

}  // namespace

void PaintSolidColor(FillStyle& fill, int32_t x0, int32_t x1) { WriteColorSpan(*fill.owner, x0, x1, fill.color); }

void CompositeSolidColor(FillStyle& fill, int32_t x0, int32_t x1, SpanPixel* span) {
    if (fill.transparent) {
        fill.owner->blend->blendColorOver(span, x1 - x0, fill.color);
    } else {
        FillSpan(span, x1 - x0, fill.color);
    }
}

void PrepareFill(FillStyle& fill) {
    if (fill.prepared || !fill.owner) return;
    switch (fill.kind) {
    case FillKind::Gradient:
        PrepareGradient(fill);
        break;
    case FillKind::Bitmap:
        // A fill whose image cannot be painted paints its colour (opaque red).
        if (!PrepareBitmapFill(fill, fill.owner->smoothing)) {
            fill.kind = FillKind::Solid;
            AttachSolidPainters(fill);
        }
        break;
    default:
        AttachSolidPainters(fill);
        break;
    }
    fill.prepared = 1;
    fill.cacheKey = PIXEL_CACHE_EMPTY;
}

void ReleasePaintState(FillStyle& fill) {
    if (fill.prepared && fill.kind == FillKind::Bitmap) ReleaseBitmapFill(fill);
    if (fill.prepared && fill.kind == FillKind::Gradient && fill.gradient.ramp && fill.owner) {
        PoolFree(fill.owner->rampPool, fill.gradient.ramp);
    }
    fill.gradient.ramp = nullptr;
    fill.prepared = 0;
}

const FillStyle* ClipRoot() {
    static const FillStyle root = [] {
        FillStyle f;
        f.activeCount = 1;
        f.kind = FillKind::ClipMask;
        f.transparent = 1;
        return f;
    }();
    return &root;
}

namespace {

void PrepareGradient(FillStyle& fill) {
    auto* ramp = static_cast<GradientRamp*>(PoolAlloc(fill.owner->rampPool));
    fill.gradient.ramp = ramp;
    if (!ramp) {
        fill.compositeSpan = CompositeSolidColor;
        fill.paintDirect = PaintSolidColor;
        fill.pixelColor = nullptr;
        return;
    }
    BuildGradientRamp(fill, *ramp);
    AttachGradientPainters(fill);
}

}  // namespace

}  // namespace qvz

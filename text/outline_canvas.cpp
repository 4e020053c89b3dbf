// Outline-mode painting into render objects. Solid fills are shared by
// colour within a layer; two colours that premultiply alike paint alike, so
// fills are matched on their premultiplied form.
#include "text/outline_canvas.h"

#include "render/curve_segment.h"
#include "text/glyph_render.h"

namespace qvz {

// Turns fill, glyph, rectangle and stroke requests into fills and edges on three render objects:
// text, overlay and clip. A caller first gets a fill, from FindFill or else AddSolidFill, and
// hands it back to the drawing calls, which add edges to the object of the given layer. Strokes
// also need an earlier MakeBuilder for their layer, because without a builder they are dropped.
// The pools and render objects are held by reference, so they must outlive the canvas and its
// builders.
RenderOutlineCanvas::RenderOutlineCanvas(RenderPools& pools, RenderObject& text,
                                         RenderObject& overlay, RenderObject& clip, bool clipLayer,
                                         int32_t minimumWidth)
    : pools_(pools),
      text_(text),
      overlay_(overlay),
      clip_(clip),
      clipLayer_(clipLayer),
      minimumWidth_(minimumWidth) {}

RenderObject& RenderOutlineCanvas::Object(TextLayer layer) {
    return layer == TextLayer::TEXT ? text_ : layer == TextLayer::OVERLAY ? overlay_ : clip_;
}

// CLIP falls through to the text builder here, so MakeBuilder must refuse CLIP before it calls
// this. Otherwise a builder over the clip edges would sit in textBuilder_ and later text strokes
// would go to the wrong list.
std::optional<EdgeBuilder>& RenderOutlineCanvas::Builder(TextLayer layer) {
    return layer == TextLayer::OVERLAY ? overlayBuilder_ : textBuilder_;
}

TextFill RenderOutlineCanvas::FindFill(TextLayer layer, RGBA color) {
    bool transparent = false;
    RenderColor wanted = PremultiplyTextColor(RenderColorFromRGBA(color), &transparent);
    // Alpha 0 scales each component by 1/256, which rounds down to 0, so fully transparent red and
    // fully transparent green share one fill.
    for (FillStyle* fill = Object(layer).fills; fill; fill = fill->next) {
        const RenderColor& c = fill->color;
        if (fill->kind == FillKind::Solid && c.red == wanted.red && c.green == wanted.green &&
            c.blue == wanted.blue && c.alpha == wanted.alpha) {
            return fill;
        }
    }
    return nullptr;
}

TextFill RenderOutlineCanvas::AddSolidFill(TextLayer layer, RGBA color,
                                           const RenderColor& premultiplied, bool transparent) {
    (void)color;
    RenderObject& object = Object(layer);
    uint32_t largest = 0;
    for (FillStyle* fill = object.fills; fill; fill = fill->next) {
        // Only the low 16 bits of an id count: ids 3 and 0x10007 give a largest of 7, and the new
        // fill gets 8. An empty list gives 1.
        if ((fill->id & 0xFFFF) > largest) largest = fill->id & 0xFFFF;
    }
    return NewTextFill(pools_, object, largest + 1, premultiplied, transparent);
}

TextFill RenderOutlineCanvas::MakeClipFill() { return NewTextClipFill(pools_, clip_); }

void RenderOutlineCanvas::BuildGlyph(const FontDefinition& font, const GlyphOutline& outline,
                                     const Matrix& device, const Rect& bounds, TextFill fill) {
    BuildGlyphShape(pools_, text_, font, outline, device, &bounds, static_cast<FillStyle*>(fill));
}

void RenderOutlineCanvas::AddRectEdges(TextLayer layer, const Rect& rect, const Matrix& matrix,
                                       TextFill fill, bool stroked) {
    std::optional<EdgeBuilder>& builder = Builder(layer);
    EdgeBuilder* stroke = stroked && builder ? &*builder : nullptr;
    // A null stroke is how a filled rectangle is requested below, so an outline without a builder
    // has to stop here or it would be painted solid.
    if (stroked && !stroke) return;
    qvz::AddRectEdges(rect, matrix, static_cast<FillStyle*>(fill), pools_, &Object(layer).edges,
                      stroke);
}

bool RenderOutlineCanvas::MakeBuilder(TextLayer layer) {
    if (layer == TextLayer::CLIP) return false;
    std::optional<EdgeBuilder>& builder = Builder(layer);
    if (!builder) builder.emplace(pools_, &Object(layer).edges, minimumWidth_);
    return true;
}

void RenderOutlineCanvas::StrokeLine(TextLayer layer, Point from, Point to, TextFill fill) {
    std::optional<EdgeBuilder>& builder = Builder(layer);
    if (!builder) return;
    BeginStroke(*builder, 1, static_cast<FillStyle*>(fill));
    AddStrokeSegment(*builder, MakeLine(from, to));
    EndStroke(*builder);
}

void RenderOutlineCanvas::DiscardBuilders() {
    textBuilder_.reset();
    overlayBuilder_.reset();
}

}  // namespace qvz

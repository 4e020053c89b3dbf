// Text fills and glyph outlines through the shape parser.
#include "text/glyph_render.h"

#include "render/fill_painter.h"
#include "render/shape_parser.h"

namespace qvz {

namespace {

// Gives text its fills and glyph shapes on a render object. DrawStaticText wraps the pools, object
// and font directory in a RenderTextTarget and hands it to the overload that works on a target;
// the overrides here then serve requests for fonts, fills and glyphs. Both kinds of fill start in
// LinkNewFill, which takes one from the pool and links it at the head of the object's list. When
// the pool yields nothing, the list stays unchanged and the result is null.
FillStyle* LinkNewFill(RenderPools& pools, RenderObject& object, uint32_t id) {
    auto* fill = static_cast<FillStyle*>(PoolAlloc(pools.fillPool));
    if (!fill) return nullptr;
    *fill = FillStyle{};
    fill->owner = pools.rasterizer;
    fill->id = id;
    fill->next = object.fills;
    object.fills = fill;
    return fill;
}

// Holds references and a bounds pointer but owns none of them, so it must not outlive the call
// that supplied them.
class RenderTextTarget : public StaticTextTarget {
public:
    RenderTextTarget(RenderPools& pools, RenderObject& object, const FontDirectory& fonts,
                     bool clipLayer, const Rect* bounds)
        : pools_(pools), object_(object), fonts_(fonts), clipLayer_(clipLayer), bounds_(bounds) {}

    bool FontById(uint16_t id, FontDefinition* font) override { return fonts_.FontById(id, font); }
    bool IsClipLayer() const override { return clipLayer_; }
    bool PathOutputMode() const override { return pools_.pathOutput; }
    TextFill MakeClipFill() override { return NewTextClipFill(pools_, object_); }
    TextFill MakeSolidFill(int32_t id, const RenderColor& color, bool transparent) override {
        return NewTextFill(pools_, object_, uint32_t(id), color, transparent);
    }
    void BuildGlyph(const FontDefinition& font, const GlyphOutline& outline, const Matrix& device,
                    TextFill fill) override {
        // The cast undoes the conversion made when MakeClipFill or MakeSolidFill returned its
        // FillStyle pointer as a TextFill, so only handles from those two belong here.
        BuildGlyphShape(pools_, object_, font, outline, device, bounds_,
                        static_cast<FillStyle*>(fill));
    }

private:
    RenderPools& pools_;
    RenderObject& object_;
    const FontDirectory& fonts_;
    bool clipLayer_;
    const Rect* bounds_;
};

}  // namespace

FillStyle* NewTextFill(RenderPools& pools, RenderObject& object, uint32_t id,
                       const RenderColor& color, bool transparent) {
    FillStyle* fill = LinkNewFill(pools, object, id);
    if (!fill) return nullptr;
    fill->kind = FillKind::Solid;
    fill->color = color;
    fill->transparent = transparent ? 1 : 0;
    // Comes after kind, colour and transparency are set, so that preparation sees the finished
    // fill. Without a rasterizer the fill is linked but left unprepared.
    if (pools.rasterizer) PrepareFill(*fill);
    return fill;
}

// Clip fills take id 0 and are marked transparent; they carry no colour of their own, only the
// default.
FillStyle* NewTextClipFill(RenderPools& pools, RenderObject& object) {
    FillStyle* fill = LinkNewFill(pools, object, 0);
    if (!fill) return nullptr;
    fill->kind = FillKind::ClipMask;
    fill->transparent = 1;
    if (pools.rasterizer) PrepareFill(*fill);
    return fill;
}

void BuildGlyphShape(RenderPools& pools, RenderObject& object, const FontDefinition& font,
                     const GlyphOutline& outline, const Matrix& device, const Rect* deviceBounds,
                     FillStyle* fill) {
    // The parser gets just this glyph's byte range, along with the font's defining code. The
    // matrix passed as `device` applies to this one glyph.
    ShapeParser parser(pools, ShapeDefinition{font.data, outline.start, outline.end, font.definingCode},
                       device);
    parser.object = &object;
    parser.glyph = true;
    // The object, the glyph mode and the fill must be in place before BuildShape runs.
    parser.SetGlyphFill(fill);
    parser.BuildShape(false, deviceBounds);
}

void DrawStaticText(RenderPools& pools, RenderObject& object, const FontDirectory& fonts,
                    const StaticTextDefinition& text, const Matrix& device,
                    const ColorTransform& transform, bool clipLayer, const Rect* deviceBounds) {
    RenderTextTarget target(pools, object, fonts, clipLayer, deviceBounds);
    // The first argument selects the overload that takes a target, so this is not a recursive
    // call. The target lives on the stack until that call returns.
    DrawStaticText(target, text, device, transform);
}

}  // namespace qvz

// The painter's outline-mode canvas over real render data: the field's
// render object (text layer), its overlay object and its clip object, with
// one stroke builder each for the text and overlay layers.
#pragma once

#include <optional>

#include "render/edge_builder.h"
#include "render/fill_style.h"
#include "render/render_pools.h"
#include "text/text_painter.h"

namespace qvz {

class RenderOutlineCanvas : public OutlineCanvas {
public:
    // `minimumWidth`: the anti-aliasing factor, the builders' thinnest stroke.
    RenderOutlineCanvas(RenderPools& pools, RenderObject& text, RenderObject& overlay,
                        RenderObject& clip, bool clipLayer, int32_t minimumWidth);

    bool IsClipLayer() const override { return clipLayer_; }
    TextFill FindFill(TextLayer layer, RGBA color) override;
    TextFill AddSolidFill(TextLayer layer, RGBA color, const RenderColor& premultiplied,
                          bool transparent) override;
    TextFill MakeClipFill() override;
    void BuildGlyph(const FontDefinition& font, const GlyphOutline& outline, const Matrix& device,
                    const Rect& bounds, TextFill fill) override;
    void AddRectEdges(TextLayer layer, const Rect& rect, const Matrix& matrix, TextFill fill,
                      bool stroked) override;
    bool MakeBuilder(TextLayer layer) override;
    void StrokeLine(TextLayer layer, Point from, Point to, TextFill fill) override;
    void DiscardBuilders() override;

private:
    RenderObject& Object(TextLayer layer);
    std::optional<EdgeBuilder>& Builder(TextLayer layer);

    RenderPools& pools_;
    RenderObject& text_;
    RenderObject& overlay_;
    RenderObject& clip_;
    bool clipLayer_;
    int32_t minimumWidth_;
    std::optional<EdgeBuilder> textBuilder_;
    std::optional<EdgeBuilder> overlayBuilder_;
};

}  // namespace qvz

// The bridge from text to the renderer: fills made for text, glyph outlines
// parsed by the shape parser into a render object, and static text drawn
// into an instance's render object.
#pragma once

#include <cstdint>

#include "geom/types.h"
#include "render/fill_style.h"
#include "render/render_pools.h"
#include "text/font_definition.h"
#include "text/static_text.h"

namespace qvz {

// A solid fill linked first into `object`'s list and prepared when the
// pools have a rasterizer; null when the fill pool is exhausted. `color` is
// already premultiplied.
FillStyle* NewTextFill(RenderPools& pools, RenderObject& object, uint32_t id,
                       const RenderColor& color, bool transparent);
// The mask fill of a clipping layer.
FillStyle* NewTextClipFill(RenderPools& pools, RenderObject& object);

// One glyph's shape records built into `object` with fill index 1 as `fill`.
void BuildGlyphShape(RenderPools& pools, RenderObject& object, const FontDefinition& font,
                     const GlyphOutline& outline, const Matrix& device, const Rect* deviceBounds,
                     FillStyle* fill);

// Font ids of the movie that defined a text.
class FontDirectory {
public:
    virtual ~FontDirectory() = default;
    // False when the id names no font.
    virtual bool FontById(uint16_t id, FontDefinition* font) const = 0;
};

// Builds a static text instance's fills and edges into `object`. A clipping
// layer (non-zero clip depth) makes one mask fill for the whole text.
void DrawStaticText(RenderPools& pools, RenderObject& object, const FontDirectory& fonts,
                    const StaticTextDefinition& text, const Matrix& device,
                    const ColorTransform& transform, bool clipLayer, const Rect* deviceBounds);

}  // namespace qvz

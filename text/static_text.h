// Static text: the text records of a static text definition turned into
// fills and glyph outlines for the renderer. Font, colour, position and
// height carry over between records; every read is bounded by the
// definition's end and a glyph that cannot be located is skipped.
#pragma once

#include <cstdint>

#include "geom/types.h"
#include "text/font_definition.h"

namespace qvz {

constexpr uint32_t TEXT_HAS_X = 0x01;
constexpr uint32_t TEXT_HAS_Y = 0x02;
constexpr uint32_t TEXT_HAS_COLOR = 0x04;
constexpr uint32_t TEXT_HAS_FONT = 0x08;

// An opaque fill of the renderer.
using TextFill = void*;

// What the drawing needs from the render object of the instance and the
// movie that defined the text. The defaults draw nothing.
class StaticTextTarget {
public:
    virtual ~StaticTextTarget() = default;
    // The font the id names in the text's movie; false when it names none.
    virtual bool FontById(uint16_t id, FontDefinition* font) {
        (void)id, (void)font;
        return false;
    }
    virtual bool IsClipLayer() const { return false; }
    virtual bool PathOutputMode() const { return false; }
    // The one mask fill of a clipping layer.
    virtual TextFill MakeClipFill() { return nullptr; }
    // A solid fill linked first into the render object's fill list, or null
    // when the pool is exhausted.
    virtual TextFill MakeSolidFill(int32_t id, const RenderColor& color, bool transparent) {
        (void)id, (void)color, (void)transparent;
        return nullptr;
    }
    // Parses one glyph's shape records with fill index 1 standing for `fill`.
    virtual void BuildGlyph(const FontDefinition& font, const GlyphOutline& outline,
                            const Matrix& device, TextFill fill) {
        (void)font, (void)outline, (void)device, (void)fill;
    }
};

// The renderer's form of a text colour: premultiplied by (alpha + 1) / 256
// when alpha is below 255, which also makes the fill transparent.
RenderColor PremultiplyTextColor(RenderColor color, bool* transparent);
RenderColor RenderColorFromRGBA(RGBA color);

// A static text definition: `data` is the movie buffer, [position, end) the
// bytes after the bounds; `withAlpha` for the second form (RGBA colours).
struct StaticTextDefinition {
    const uint8_t* data = nullptr;
    int32_t position = 0;
    int32_t end = 0;
    bool withAlpha = false;
};

void DrawStaticText(StaticTextTarget& target, const StaticTextDefinition& text,
                    const Matrix& instance, const ColorTransform& transform);

}  // namespace qvz

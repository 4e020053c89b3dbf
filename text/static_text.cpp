// Decodes text records into fills and glyph placements.
#include "text/static_text.h"

#include "format/tag_reader.h"
#include "geom/color.h"
#include "geom/matrix.h"

namespace qvz {

// Turns a stream of text records into fills and glyph placements on a StaticTextTarget.
// DrawStaticText reads the text matrix and two bit widths, then walks the records: each may change
// the font, colour, position or height kept in a TextDrawing, and its glyphs are placed at a pen
// that moves on by the stored advances. The colour conversions here also serve TextPainter when it
// makes outline fills.
RenderColor RenderColorFromRGBA(RGBA color) {
    RenderColor c;
    c.red = uint16_t(RedOf(color));
    c.green = uint16_t(GreenOf(color));
    c.blue = uint16_t(BlueOf(color));
    c.alpha = uint16_t(AlphaOf(color));
    return c;
}

// Scaling by alpha + 1 lets a shift stand in for a division: alpha 128 and red 200 give (129 *
// 200) >> 8 = 100. Alpha itself is returned unchanged.
RenderColor PremultiplyTextColor(RenderColor color, bool* transparent) {
    *transparent = color.alpha < 255;
    if (*transparent) {
        uint32_t scale = uint32_t(color.alpha) + 1;
        color.red = uint16_t((scale * color.red) >> 8);
        color.green = uint16_t((scale * color.green) >> 8);
        color.blue = uint16_t((scale * color.blue) >> 8);
    }
    return color;
}

namespace {

struct TextDrawing {
    StaticTextTarget& target;
    const ColorTransform& transform;
    bool clipLayer;
    TextFill fill = nullptr;
    int32_t nextId = 0;
    RGBA color = 0xFF000000;  // what a record gets before any colour
    bool hasFont = false;
    FontDefinition font;
    Matrix glyph;

    // False when the pool is exhausted, which ends the drawing.
    bool MakeColorFill() {
        RenderColor c = RenderColorFromRGBA(color);
        // Must come before premultiplying, because the transform may change the alpha that the
        // other channels are scaled by.
        if (transform.flags) ColorTransformApplyRender(transform, &c, 1);
        bool transparent = false;
        c = PremultiplyTextColor(c, &transparent);
        fill = target.MakeSolidFill(nextId++, c, transparent);
        return fill != nullptr;
    }
};

}  // namespace

void DrawStaticText(StaticTextTarget& target, const StaticTextDefinition& text,
                    const Matrix& instance, const ColorTransform& transform) {
    TagReader reader;
    reader.Attach(text.data, text.end);
    reader.position = text.position;
    Matrix toDevice = MatrixConcat(reader.ReadMatrix(), instance);
    uint32_t glyphBits = reader.ReadU8();
    uint32_t advanceBits = reader.ReadU8();

    TextDrawing d{target, transform, target.IsClipLayer()};
    if (d.clipLayer) d.fill = target.MakeClipFill();

    // Each record reads at least its flags byte, so the loop ends at the
    // definition's end even without a terminating zero.
    while (!reader.overrun) {
        uint32_t flags = reader.ReadU8();
        if (flags == 0 || reader.overrun) break;
        if (flags & TEXT_HAS_FONT) d.hasFont = target.FontById(uint16_t(reader.ReadU16()), &d.font);
        if (flags & TEXT_HAS_COLOR) d.color = reader.ReadRGBA(text.withAlpha);
        // In path output mode a record gets a new fill even when it brings no colour. A clip layer
        // keeps its single mask fill, yet the colour was still read above to keep the reader in
        // step.
        if (((flags & TEXT_HAS_COLOR) || target.PathOutputMode()) && !d.clipLayer) {
            if (!d.MakeColorFill()) return;
        }
        if (flags & TEXT_HAS_X) d.glyph.tx = int16_t(reader.ReadU16());
        if (flags & TEXT_HAS_Y) d.glyph.ty = int16_t(reader.ReadU16());
        // The height follows the position in the record, although the font id came first. A height
        // of 240 gives 15360, which is 240/1024 as a 16.16 value.
        if (flags & TEXT_HAS_FONT) d.glyph.a = d.glyph.d = Fixed(reader.ReadU16() * 64);
        uint32_t count = reader.ReadU8();
        reader.AlignBits();
        for (uint32_t i = 0; i < count && !reader.overrun; ++i) {
            uint32_t index = reader.ReadBits(glyphBits);
            int32_t advance = reader.ReadSignedBits(advanceBits);
            if (reader.overrun) break;
            GlyphOutline outline;
            if (d.fill && d.hasFont && FindGlyphOutline(d.font, index, &outline)) {
                target.BuildGlyph(d.font, outline, MatrixConcat(d.glyph, toDevice), d.fill);
            }
            // The pen moves even when the glyph was skipped, so later glyphs keep their places.
            // Unsigned addition wraps where signed overflow would be undefined.
            d.glyph.tx = int32_t(uint32_t(d.glyph.tx) + uint32_t(advance));
        }
        reader.AlignBits();
    }
}

}  // namespace qvz

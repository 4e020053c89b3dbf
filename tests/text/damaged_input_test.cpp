// Damaged font and text definitions: every reader stays inside the record
// whatever the bytes (run under the sanitizers, any stray read fails).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "font_fixture.h"
#include "render/render_pools.h"
#include "text/glyph_render.h"

namespace qvz {
namespace {

// Corrupts one font record and one static text record with a fixed-seed generator, then runs them
// through character lookup, metrics and drawing. No results are compared: a round passes when
// nothing reads out of bounds. The render pools are shared by all rounds, so each drawn object
// goes back to them before the next pass.
class OneFont : public FontDirectory {
public:
    const FontDefinition* font = nullptr;
    // Ignores the id, so a text whose font id was overwritten still reaches the damaged font.
    bool FontById(uint16_t, FontDefinition* out) const override {
        if (!font) return false;
        *out = *font;
        return true;
    }
};

std::vector<uint8_t> ValidText() {
    BitWriter w;
    w.WriteMatrix(Matrix{0x10000, 0, 0, 0x10000, 5, 5});
    w.WriteU8(3);
    w.WriteU8(9);
    w.WriteU8(0x0F);
    w.WriteU16(1);
    w.WriteRGBA(0x80FF0000, true);
    w.WriteU16(10);
    w.WriteU16(20);
    w.WriteU16(300);
    w.WriteU8(4);
    // Each entry takes 3 + 9 = 12 bits, matching the two widths written above, so the four fill 48
    // bits. Index 3 is already past the recipe's three glyphs before any damage.
    for (uint32_t i = 0; i < 4; ++i) {
        w.WriteBits(i, 3);
        w.WriteSignedBits(100, 9);
    }
    w.FlushBits();
    w.WriteU8(0);
    return w.TakeBytes();
}

TEST(DamagedInput, MutatedFontsAndTextsStayInBounds) {
    test::FontRecipe recipe;
    recipe.glyphs = {test::SquareGlyph(300), test::SquareGlyph(600),
                   test::GlyphWriter().Polygon({{0, 0}, {500, -700}, {900, 0}}).Finish()};
    recipe.codes = {'a', 'b', 'c'};
    recipe.advances = {400, 700, 900};
    const std::vector<uint8_t> font = test::FontForm2Body(recipe);
    const std::vector<uint8_t> text = ValidText();
    std::mt19937 rng(7);
    RenderPools pools;
    for (int round = 0; round < 600; ++round) {
        // Copies of exactly the damaged length, so that any read past the
        // end lands outside an allocation.
        std::vector<uint8_t> f = font, t = text;
        for (int k = 0; k < 4; ++k) {
            f[rng() % f.size()] = uint8_t(rng());
            t[rng() % t.size()] = uint8_t(rng());
        }
        // Keeps from 2 bytes up to the full length, while the text below may shrink to nothing.
        f.resize(2 + rng() % (f.size() - 1));
        t.resize(rng() % (t.size() + 1));
        std::vector<uint8_t> fontBytes(f), textBytes(t);

        // The same bytes are viewed under both record codes, though they were built for only one
        // layout.
        for (int32_t code : {48, 10}) {
            FontDefinition definition = test::FontView(fontBytes, code);
            // Of the recipe's codes only 'b' is hit (14 * 7 = 98), and the last steps go beyond
            // one byte.
            for (uint32_t c = 0; c < 300; c += 7) {
                uint16_t glyph = GlyphIndex(definition, c);
                (void)GlyphAdvance(definition, glyph);
            }
            (void)FontAscent(definition);
            OneFont fonts;
            fonts.font = &definition;
            RenderObject object;
            StaticTextDefinition view{textBytes.data(), 0, int32_t(textBytes.size()), true};
            DrawStaticText(pools, object, fonts, view, Matrix{}, ColorTransform{}, round % 5 == 0,
                           nullptr);
            ReleaseRenderObject(pools, object);
        }
    }
}

}  // namespace
}  // namespace qvz

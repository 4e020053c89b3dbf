// Font tables: glyph lookup, outline positions and layout values, also of
// damaged tables.
#include "text/font_definition.h"

#include <gtest/gtest.h>


#include "font_fixture.h"

namespace qvz {
namespace {

using test::FontView;
using test::FontForm2Body;
using test::FontRecipe;

// Builds font records in memory and reads them back through a view that starts at the offset
// table. Glyph offsets count from that position, the last offset of the second form leads to the
// code table, and the layout values follow the codes. Lookups outside the tables must answer with
// no glyph, zero or false. The three outlines have 2, 3 and 1 bytes, so a wrong offset shows up as
// a wrong start.
FontRecipe ThreeGlyphFont() {
    FontRecipe recipe;
    recipe.glyphs = {{0x10, 0x00}, {0x10, 0x00, 0x00}, {0x10}};
    recipe.codes = {'A', 0x8260, 0x8261};
    recipe.advances = {600, 700, 1024};
    return recipe;
}

TEST(FontForm2, WideOffsetsWithLayoutGiveExactLookups) {
    auto body = FontForm2Body(ThreeGlyphFont());
    FontDefinition font = FontView(body);

    // Id, flags, name length, the five letters of "Serif" and the glyph count.
    ASSERT_EQ(font.position, 2 + 2 + 1 + 5 + 2);
    EXPECT_EQ(GlyphIndex(font, 'A'), 0);
    EXPECT_EQ(GlyphIndex(font, 0x8260), 1);
    EXPECT_EQ(GlyphIndex(font, 0x8261), 2);
    EXPECT_EQ(GlyphIndex(font, 'B'), NO_GLYPH);
    EXPECT_EQ(GlyphIndex(font, 0), NO_GLYPH);

    // Four 32-bit offsets, then 2 + 3 + 1 outline bytes.
    GlyphOutline outline;
    ASSERT_TRUE(FindGlyphOutline(font, 1, &outline));
    EXPECT_EQ(outline.start, font.position + 16 + 2);
    // The end is that of the whole record, not of the glyph, so it only bounds the reading.
    EXPECT_EQ(outline.end, int32_t(body.size()));
    EXPECT_FALSE(FindGlyphOutline(font, 3, &outline));

    EXPECT_EQ(FontAscent(font), 800u);
    EXPECT_EQ(FontDescent(font), 200u);
    EXPECT_EQ(GlyphAdvance(font, 0), 600u);
    EXPECT_EQ(GlyphAdvance(font, 2), 1024u);
    EXPECT_EQ(GlyphAdvance(font, 3), 0u);
    // 600 · 240 / 1024 is 140.6, cut to 140; the sign of the height is dropped.
    EXPECT_EQ(ScaleGlyphAdvance(GlyphAdvance(font, 0), -240), 140u);
    EXPECT_EQ(ScaleGlyphValue(1024, 1024), 1024u);
}

TEST(FontForm2, NarrowCodesRejectWideCodesAndHalvingFindsEveryEntry) {
    FontRecipe recipe;
    recipe.flags = FONT_LAYOUT;
    for (uint16_t c = 30; c < 60; c += 3) {
        recipe.codes.push_back(c);
        recipe.glyphs.push_back({0});
        recipe.advances.push_back(c);
    }
    auto body = FontForm2Body(recipe);
    FontDefinition font = FontView(body);
    for (size_t i = 0; i < recipe.codes.size(); ++i) {
        EXPECT_EQ(GlyphIndex(font, recipe.codes[i]), i);
        // The codes are 3 apart, so the next value is always a gap or lies past the end.
        EXPECT_EQ(GlyphIndex(font, recipe.codes[i] + 1u), NO_GLYPH);
        EXPECT_EQ(GlyphAdvance(font, uint32_t(i)), recipe.codes[i]);
    }
    // 286 cut to one byte would be 30, the first code, so the whole value has to be compared.
    EXPECT_EQ(GlyphIndex(font, 256 + 30), NO_GLYPH);
}

TEST(FontForm2, TablesPointingOutsideTheRecordFindNothing) {
    auto body = FontForm2Body(ThreeGlyphFont());
    FontDefinition font = FontView(body);

    // Code table offset past the end.
    FontDefinition broken = font;
    std::vector<uint8_t> bad = body;
    // The fourth offset, the one to the code table, becomes 65535. Ascent is lost too, because the
    // layout block is found by way of the codes.
    bad[font.position + 12] = 0xFF;
    bad[font.position + 13] = 0xFF;
    broken.data = bad.data();
    EXPECT_EQ(GlyphIndex(broken, 'A'), NO_GLYPH);
    EXPECT_EQ(FontAscent(broken), 0u);

    // A glyph offset outside, and a record cut inside the layout block.
    bad = body;
    // Only the top byte of the second glyph's offset changes; the first glyph must stay readable.
    bad[font.position + 4 + 3] = 0x7F;
    broken.data = bad.data();
    GlyphOutline outline;
    EXPECT_FALSE(FindGlyphOutline(broken, 1, &outline));
    EXPECT_TRUE(FindGlyphOutline(broken, 0, &outline));

    broken = font;
    // Cuts off the last advance and half of the one before; the codes and the first advance remain
    // whole.
    broken.end = int32_t(body.size()) - 3;
    EXPECT_EQ(GlyphIndex(broken, 0x8261), 2);
    EXPECT_EQ(GlyphAdvance(broken, 0), 600u);
    EXPECT_EQ(GlyphAdvance(broken, 2), 0u);
}

TEST(FontForm1, GlyphCountComesFromTheFirstOffsetCappedByTheRecord) {
    // id, offsets 6, 8, 9, outlines of 2, 1, 1 bytes.
    std::vector<uint8_t> body = {1, 0, 6, 0, 8, 0, 9, 0, 0x10, 0, 0x10, 0x10};
    FontDefinition font = FontView(body, 10);
    EXPECT_EQ(font.position, 2);
    // The first offset, 6, is also the size of the offset table: 6 / 2 = 3 glyphs.
    EXPECT_EQ(OutlineGlyphCount(font), 3u);
    GlyphOutline outline;
    ASSERT_TRUE(FindGlyphOutline(font, 2, &outline));
    EXPECT_EQ(outline.start, 11);
    EXPECT_FALSE(FindGlyphOutline(font, 3, &outline));
    EXPECT_EQ(GlyphIndex(font, 0), NO_GLYPH);
    EXPECT_FALSE(FontHasLayout(font));

    // A first offset claiming far more entries than the record holds.
    std::vector<uint8_t> claims = {1, 0, 0xF0, 0xFF, 4, 0};
    font = FontView(claims, 10);
    // 0xFFF0 would mean 32760 glyphs, but only 4 bytes follow the id, room for 2 offsets.
    EXPECT_EQ(OutlineGlyphCount(font), 2u);
    EXPECT_FALSE(FindGlyphOutline(font, 0, &outline));
    // Its offset of 4 leads exactly to the end of the record, where no outline byte is left.
    EXPECT_FALSE(FindGlyphOutline(font, 1, &outline));
}

}  // namespace
}  // namespace qvz
